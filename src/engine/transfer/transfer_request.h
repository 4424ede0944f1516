#pragma once
// What every fetch of a file over HTTPS is asked, as one value: where from, which bytes of which
// version, how long to wait for the server, how often to try (and how long to wait for a network
// that is gone), how to stop and what the status line says between tries. A whole download
// (downloader.h) and a piece of a file (piece_download.h) take it, each adding only what is theirs;
// each of their tries asks the server with the same value, its range and version narrowed to what
// is still missing (http_transfer.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/stop_token.h"
#include "engine/transfer/retry_policy.h"

namespace vireth {

inline constexpr int DEFAULT_TIMEOUT_SECONDS = 30;

// Bytes of a file, counted from 0: from `first` to `last` (inclusive), or without `last` to the
// file's end, however long it is.
struct ByteRange {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> last;
};

struct TransferRequest {
    std::string url;
    // Further addresses of the same file (mirrors), tried after `url` in this order when a try
    // fails there (mirror_rotation.h). `url` stays the file's name in records and in the log.
    std::vector<std::string> mirrors;
    // The version the range must belong to (If-Range), as `url` named it: another version is
    // answered whole, and no byte of it is spliced onto bytes of this one. Empty: whichever
    // version the server has, which later tries then hold on to.
    std::string validator;
    // Nothing: the whole file.
    std::optional<ByteRange> range;
    StopToken stop;
    // Bounds connection set-up and each single wait for data, never the whole transfer.
    int timeout_seconds = DEFAULT_TIMEOUT_SECONDS;
    // Tries in all for a fault that may pass (see retry_policy.h); 1 tries once.
    int attempts = 1;
    // The first wait before trying again; each further wait doubles it.
    std::chrono::milliseconds first_retry_wait{FIRST_RETRY_WAIT};
    // How long, without progress, a server out of reach is waited for (with more than one try
    // allowed) before the fetch gives up.
    std::chrono::milliseconds network_wait_budget{NETWORK_WAIT_BUDGET};
    // What the status line says while the fetch waits to try again; an empty text once the
    // wait is over, for the stage's own text to come back.
    std::function<void(const std::string& status_text)> status;
};

}  // namespace vireth
