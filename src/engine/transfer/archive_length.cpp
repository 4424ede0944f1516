#include "engine/transfer/archive_length.h"

#include "engine/transfer/piece_download.h"

namespace vireth {

std::uint64_t ask_archive_length(const std::string& url, StopToken stop, int timeout_seconds) {
    try {
        TransferRequest request;
        request.url = url;
        request.range = ByteRange{0, 0};
        request.stop = stop;
        request.timeout_seconds = timeout_seconds;
        const PieceFetch fetch = fetch_piece(request, [](const char*, std::size_t) {});
        // NO_PIECE: the server answered with the whole file, whose announced length it is.
        return fetch.answer == PieceAnswer::FAILED ? 0 : fetch.file_length;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace vireth
