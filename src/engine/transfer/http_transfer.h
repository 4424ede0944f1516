#pragma once
// One HTTPS GET of a download or of a piece, run by libcurl on the caller's thread: the request
// (with a range when a download resumes, and for a piece), the response's headers judged, the
// body handed to a target piece by piece, the server's silence and a stop watched. How the body
// is stored, and what happens across tries, is the business of the download (downloader.cpp)
// and of the piece (piece_download.cpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/transfer/download_failure.h"
#include "engine/transfer/transfer_request.h"

namespace vireth {

// How every request of the installer names itself to the server.
inline constexpr const char* USER_AGENT = "Vireth-Installer/1.0";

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

// Runs one try of `request`: a GET of its URL, for its range (Range, with If-Range when it names
// a version) or the whole file, handing the body to `target` in pieces of at most `chunk_size`
// bytes. Its tries, their waits and the status text between them are the caller's
// (retry_policy.h). Throws only for failures of the installer's own (libcurl refusing an option,
// a target's or a callback's exception).
TryEnd run_try(const TransferRequest& request, std::size_t chunk_size, BodyTarget& target);

}  // namespace vireth
