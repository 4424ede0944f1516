#include "engine/transfer/archive_offer.h"

#include "engine/core/logger.h"
#include "engine/transfer/mirror_rotation.h"
#include "engine/transfer/piece_download.h"
#include "engine/transfer/remote_archive.h"
#include "engine/zip/extraction_failure.h"

namespace vireth {

namespace {

// Up to this length the archive's directory is not fetched before it: the end fetched for the
// directory would be a quarter of the archive or more, so that the check would cost about as
// much as what it saves. Its unpacking still checks its own room.
constexpr std::int64_t DIRECTORY_WORTH_FETCHING = 1024 * 1024;

std::uint64_t declared_size(const ZipDirectory& directory) {
    std::uint64_t total = 0;
    for (const ZipEntry& entry : directory.entries) {
        total += entry.size;
    }
    return total;
}

// The directory of the version the first byte came from. Only a stop fails the offer: an
// archive whose end does not read as a directory is still fetched, and its unpacking then
// says what it is.
void read_unpacked_size(const TransferRequest& request, ArchiveOffer& offer) {
    RemoteArchive archive;
    // From the address that answered, of the version it named.
    static_cast<TransferRequest&>(archive) = starting_at(request, offer.address, offer.validator);
    archive.range.reset();
    archive.length = static_cast<std::uint64_t>(offer.length);
    try {
        const RemoteDirectory remote = fetch_remote_directory(archive);
        switch (remote.answer) {
            case RemoteAnswer::READ:
                offer.unpacked_size = declared_size(remote.directory);
                return;
            case RemoteAnswer::NO_RANGES:
                offer.unknown_why = "the server sent no range of it";
                return;
            case RemoteAnswer::FAILED:
                if (remote.outcome.failure == DownloadFailure::STOPPED) {
                    offer.answer = OfferAnswer::FAILED;
                    offer.outcome = remote.outcome;
                    return;
                }
                offer.unknown_why = "its directory could not be fetched: " + remote.outcome.error;
                return;
        }
    } catch (const ExtractionFailure& failure) {
        offer.unknown_why = std::string("its directory could not be read: ") + failure.what();
    }
}

}  // namespace

ArchiveOffer ask_about_archive(const TransferRequest& request, bool with_unpacked_size) {
    ArchiveOffer offer;
    try {
        TransferRequest first_byte = request;
        first_byte.range = ByteRange{0, 0};
        first_byte.validator.clear();
        const PieceFetch fetch = fetch_piece(first_byte, [](const char*, std::size_t) {});
        offer.outcome = fetch.outcome;
        if (fetch.answer == PieceAnswer::FAILED) {
            return offer;
        }
        offer.answer = OfferAnswer::ANSWERED;
        offer.outcome = {};
        offer.length = static_cast<std::int64_t>(fetch.file_length);
        offer.validator = fetch.validator;
        offer.address = fetch.address;
        if (!with_unpacked_size) {
            return offer;
        }
        if (fetch.answer != PieceAnswer::PIECE) {
            offer.unknown_why = "the server takes no ranges";
        } else if (offer.length == 0) {
            offer.unknown_why = "the server named no length";
        } else if (offer.length <= DIRECTORY_WORTH_FETCHING) {
            offer.unknown_why = "it is small enough to fetch whole first";
        } else {
            read_unpacked_size(request, offer);
        }
    } catch (...) {
        log_exception("Unexpected error asking about " + request.url);
        offer.answer = OfferAnswer::FAILED;
        offer.outcome.failure = DownloadFailure::UNEXPECTED;
        offer.outcome.error = describe_failure(std::current_exception()).description;
    }
    return offer;
}

}  // namespace vireth
