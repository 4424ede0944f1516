#pragma once
// One HTTPS GET of a download, run by libcurl on the caller's thread: the request (with a range
// when the download resumes), the response's headers judged, the body handed to a target piece
// by piece, the server's silence and a stop watched. How the body is stored, and what happens
// across tries, is the download's business (downloader.cpp).

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/stop_token.h"
#include "engine/transfer/download_failure.h"

namespace vireth {

// How every request of the installer names itself to the server.
inline constexpr const char* USER_AGENT = "Vireth-Installer/1.0";

// Where a resumed download continues: the bytes already kept, and the version of the file they
// belong to (its ETag, else its Last-Modified date), which the server checks (If-Range). With
// `last`, a piece of the file that ends there (a repair's entry), not the whole rest.
struct ResumePoint {
    std::int64_t offset = 0;
    std::string validator;
    std::optional<std::int64_t> last;
};

// "Content-Range: bytes FIRST-LAST/TOTAL" of a 206; TOTAL is "*" when unknown.
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> total;
};

// What the response that carries the body says about it.
struct ResponseFacts {
    long status = 0;  // 200, or 206 when a range was asked for
    std::optional<std::int64_t> content_length;
    std::optional<ContentRange> content_range;  // for a 206
    std::string validator;                      // a strong ETag, else Last-Modified; or empty
};

// Takes the body of one try.
class BodyTarget {
public:
    virtual ~BodyTarget() = default;

    // The headers are in. Returns false to end the try, after setting the outcome's failure.
    virtual bool begin_body(const ResponseFacts& facts, DownloadOutcome& outcome) = 0;

    // One piece of at most the try's piece size. Returns false to end the try, after setting
    // the outcome's failure.
    virtual bool take(const char* data, std::size_t size, DownloadOutcome& outcome) = 0;
};

struct TryRequest {
    std::string url;
    int timeout_seconds = 30;
    std::size_t chunk_size = 8192;
    std::optional<ResumePoint> resume;
    StopToken stop;
};

// How one try ended: the outcome (its failure class and message, the bytes this try received),
// and when the server asked for patience, how long (Retry-After, in seconds).
struct TryEnd {
    DownloadOutcome outcome;
    std::optional<int> retry_after_seconds;
    // The server answered 416, or a range other than the one asked for: the kept bytes cannot
    // be continued, and the next try starts from zero.
    bool range_refused = false;
    // The length the response gave this try's body, when it gave one.
    std::optional<std::int64_t> body_length;
};

// Runs one try. Throws only for failures of the installer's own (libcurl refusing an option, a
// target's or a callback's exception).
TryEnd run_try(const TryRequest& request, BodyTarget& target);

}  // namespace vireth
