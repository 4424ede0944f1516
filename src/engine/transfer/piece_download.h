#pragma once
// One piece of a file on a server, fetched with a Range request and If-Range: the end of a client
// archive, which holds its central directory, or the bytes of the entries a repair or an update
// needs. A fault that may pass is tried again, each later try asking only for what is still
// missing of the piece and only of the same version, as a download does (downloader.h).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/stop_token.h"
#include "engine/transfer/download_failure.h"
#include "engine/transfer/downloader.h"

namespace vireth {

struct PieceRequest {
    std::string url;
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    // The version the piece must belong to (If-Range): another version is answered whole, and
    // no piece of it is taken. Empty: whichever version the server has, which later tries then
    // hold on to.
    std::string validator;
    StopToken stop;
    int timeout_seconds = DEFAULT_TIMEOUT_SECONDS;
    int attempts = 1;  // tries in all for a fault that may pass
    std::chrono::milliseconds first_retry_wait{1000};
    // Each piece of the body that arrived: its size in bytes.
    std::function<void(std::uint64_t bytes)> received;
    // What the status line says while waiting to try again; empty once the wait is over.
    std::function<void(const std::string& status_text)> status;
};

enum class PieceAnswer {
    PIECE,     // every byte asked for
    NO_PIECE,  // the server sent no piece of the version asked for: it takes no ranges, or the
               // file has changed (it answered with the whole file, or refused the range)
    FAILED,    // the outcome says why; a stop included
};

struct PieceFetch {
    PieceAnswer answer = PieceAnswer::FAILED;
    DownloadOutcome outcome;
    std::uint64_t file_length = 0;  // the whole file's, as the answer named it; 0 when it did not
    std::string validator;          // the version the answer named
};

// Where the piece's bytes go, in order. A std::filesystem::filesystem_error it throws fails the
// fetch as a disk fault.
using PieceSink = std::function<void(const char* data, std::size_t size)>;

// Never throws; a failure of the installer's own is logged and FAILED as UNEXPECTED.
PieceFetch fetch_piece(const PieceRequest& request, const PieceSink& sink);

}  // namespace vireth
