#pragma once
// One piece of a file on a server, fetched with a Range request and If-Range: the end of a client
// archive, which holds its central directory, or the bytes of the entries a repair or an update
// needs. A fault that may pass is tried again, each later try asking only for what is still
// missing of the piece and only of the same version, as a download does (downloader.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/transfer/download_failure.h"
#include "engine/transfer/transfer_request.h"

namespace vireth {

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
    std::string address;            // the address that gave the answer, and named `validator`
};

// Where the piece's bytes go, in order, as they arrive (which is also how a caller counts them).
// A std::filesystem::filesystem_error it throws fails the fetch as a disk fault.
using PieceSink = std::function<void(const char* data, std::size_t size)>;

// The bytes of the request's range, which must name its last byte, from the request's address
// or its mirrors (mirror_rotation.h): the request's version is held only to its own address,
// and a mirror that names another (or none) is held to the file's length instead, its bytes
// checked by what the caller knows of them (the archive's directory, each entry's CRC-32).
// Never throws; a failure of
// the installer's own (a request without such a range among them) is logged and FAILED as
// UNEXPECTED.
PieceFetch fetch_piece(const TransferRequest& request, const PieceSink& sink);

}  // namespace vireth
