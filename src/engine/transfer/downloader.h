#pragma once
// The installation engine's two transfer operations: fetching an archive over HTTPS and
// unpacking a ZIP archive below a folder. Both run on the caller's thread, log every step,
// never let a failure escape and return whether they succeeded.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/free_space.h"
#include "engine/core/progress.h"
#include "engine/core/stop_token.h"
#include "engine/transfer/download_failure.h"
#include "engine/transfer/partial_names.h"
#include "engine/zip/zip_extraction.h"

namespace vireth {

inline constexpr std::int64_t DEFAULT_CHUNK_SIZE = 8192;
inline constexpr int DEFAULT_TIMEOUT_SECONDS = 30;

// A body whose length the server did not announce could go on until the disk is full; it is
// stopped before it would leave less than this free on the destination's volume.
inline constexpr std::uintmax_t FREE_SPACE_RESERVE = std::uintmax_t{512} * 1024 * 1024;

// One download, as a value: where from, where to, what digest, how to report, retry and stop.
struct DownloadRequest {
    std::string url;
    std::filesystem::path destination;
    std::string expected_sha256;  // any letter case; empty: no digest test
    ProgressCallback progress;
    // What the status line says while the download waits to try again; an empty text once the
    // wait is over, for the stage's own text to come back.
    std::function<void(const std::string& status_text)> status;
    StopToken stop;
    int timeout_seconds = DEFAULT_TIMEOUT_SECONDS;
    std::int64_t chunk_size = DEFAULT_CHUNK_SIZE;
    // Tries in all for a fault that may pass (see retry_policy.h); 1 tries once.
    int attempts = 1;
    // The first wait before trying again; each further wait doubles it.
    std::chrono::milliseconds first_retry_wait{1000};
};

// Stores the body of a GET for the request's URL at its destination. The body is written to
// partial_download_path(destination), which replaces the destination in one rename only once
// the whole body has arrived and passed the digest test, so the destination stays as it was
// until then. The time-out bounds connection set-up and each single wait for data, never the
// whole transfer. The server's certificate is always verified; the environment variable
// SSL_CERT_FILE, when set, names the authority bundle.
//
// A fault that may pass is tried again, up to `attempts` tries, and a try after the first asks
// only for the rest (Range with If-Range); a 200 instead starts the file again, so two versions
// are never spliced. A stop, or a failure whose kept bytes are worth continuing, leaves the
// partial with a record of its URL and version (resume_record.h), and the next download of the
// same URL to the same place continues it, in this run or a later one. Any other failure, and a
// destination volume too small for what is still to come (refused before the body is read),
// leave nothing behind.
//
// Says how it ended: the failure's class, the log's message, how much arrived, how long it took
// and how many tries it made, so that the reason reaches the status line and the command line.
// A stop is logged at INFO; each failed try at WARNING; the last failure at ERROR.
DownloadOutcome download(const DownloadRequest& request);

// The same, tried once: true when the whole body was stored (and matched the digest).
bool download_file(const std::string& url, const std::filesystem::path& dest_path,
                   const ProgressCallback& progress_callback = {},
                   std::int64_t chunk_size = DEFAULT_CHUNK_SIZE,
                   int timeout = DEFAULT_TIMEOUT_SECONDS, std::string_view expected_sha256 = {},
                   StopToken stop = {});

}  // namespace vireth
