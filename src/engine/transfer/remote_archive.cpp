#include "engine/transfer/remote_archive.h"

#include <algorithm>

#include "engine/core/file_writer.h"
#include "engine/core/logger.h"
#include "engine/transfer/archive_spans.h"
#include "engine/transfer/mirror_rotation.h"
#include "engine/transfer/piece_download.h"
#include "engine/zip/archive_bytes.h"
#include "engine/zip/extraction_failure.h"
#include "engine/zip/zip_entry_data.h"

namespace vireth {

namespace {

// The end records and a comment of up to 64 KiB, with room for the ZIP64 records before them;
// the directories of small clients arrive with it in one request.
constexpr std::uint64_t TAIL_SIZE = 256 * 1024;

TransferRequest piece_request(const RemoteArchive& archive, std::uint64_t first,
                              std::uint64_t last) {
    TransferRequest request = archive;
    request.range = ByteRange{first, last};
    return request;
}

RemoteAnswer answer_of(const PieceFetch& fetch, const RemoteArchive& archive) {
    if (fetch.answer == PieceAnswer::NO_PIECE) {
        return RemoteAnswer::NO_RANGES;
    }
    if (fetch.answer == PieceAnswer::FAILED) {
        return RemoteAnswer::FAILED;
    }
    // Without a version to hold the server to, a file of another length is another file.
    return fetch.file_length == archive.length ? RemoteAnswer::READ : RemoteAnswer::NO_RANGES;
}

struct TextPiece {
    PieceFetch fetch;
    std::string bytes;
};

TextPiece fetch_text(const RemoteArchive& archive, std::uint64_t first, std::uint64_t last) {
    TextPiece piece;
    piece.fetch = fetch_piece(
        piece_request(archive, first, last),
        [&piece](const char* data, std::size_t size) { piece.bytes.append(data, size); });
    return piece;
}

// The archive as the next piece is to be asked of it: first of the address that sent `fetch`,
// of the version that address named.
RemoteArchive following(const RemoteArchive& archive, const PieceFetch& fetch) {
    RemoteArchive next = archive;
    static_cast<TransferRequest&>(next) = starting_at(archive, fetch.address, fetch.validator);
    return next;
}

// Bytes that came by range and do not read as the archive's parts: the server (a mirror, a
// cache) answered the range request with bytes of something else. Named as such, not as the
// archive's own fault, which the same bytes fetched whole may not have.
DownloadOutcome other_bytes(const RemoteArchive& archive, const ExtractionFailure& failure) {
    get_logger()->warn("The bytes {} sent for a range of the archive are not the archive's: {}",
                       archive.url, failure.what());
    DownloadOutcome outcome;
    outcome.failure = DownloadFailure::CONTENT;
    outcome.error = std::string("Content error: ") + RANGE_OTHER_BYTES;
    return outcome;
}

}  // namespace

RemoteDirectory fetch_remote_directory(const RemoteArchive& archive) {
    RemoteDirectory result;
    const std::uint64_t tail_start = archive.length - std::min(archive.length, TAIL_SIZE);
    if (archive.length == 0) {
        result.answer = RemoteAnswer::NO_RANGES;
        return result;
    }
    TextPiece tail = fetch_text(archive, tail_start, archive.length - 1);
    result.answer = answer_of(tail.fetch, archive);
    result.outcome = tail.fetch.outcome;
    result.validator = tail.fetch.validator;
    result.address = tail.fetch.address;
    if (result.answer != RemoteAnswer::READ) {
        return result;
    }
    try {
        ArchiveTail held(archive.length, tail_start, std::move(tail.bytes));
        const std::uint64_t directory_start = find_zip_directory(held);
        if (directory_start < tail_start) {
            TextPiece before =
                fetch_text(following(archive, tail.fetch), directory_start, tail_start - 1);
            result.answer = answer_of(before.fetch, archive);
            result.outcome = before.fetch.outcome;
            result.validator = before.fetch.validator;
            result.address = before.fetch.address;
            if (result.answer != RemoteAnswer::READ) {
                return result;
            }
            std::string bytes = std::move(before.bytes);
            std::string rest(static_cast<std::size_t>(archive.length - tail_start), '\0');
            held.read_at(tail_start, rest.data(), rest.size());
            held = ArchiveTail(archive.length, directory_start, bytes + rest);
        }
        result.directory = read_zip_directory(held);
    } catch (const ExtractionFailure& failure) {
        if (failure.kind() != ExtractionFailureKind::INVALID_ARCHIVE) {
            throw;
        }
        result.answer = RemoteAnswer::FAILED;
        result.outcome = other_bytes(archive, failure);
    }
    return result;
}

std::uint64_t remote_entries_size(const ZipDirectory& directory,
                                  const std::vector<std::size_t>& wanted) {
    std::uint64_t total = 0;
    for (const ArchiveSpan& span : spans_of(directory, wanted)) {
        total += span.end - span.first;
    }
    return total;
}

FetchedEntries fetch_remote_entries(const RemoteArchive& archive, const ZipDirectory& directory,
                                    const std::vector<std::size_t>& wanted,
                                    const std::filesystem::path& pieces_path,
                                    const ProgressCallback& progress) {
    FetchedEntries result;
    const std::vector<ArchiveSpan> spans = spans_of(directory, wanted);
    const std::uint64_t total = remote_entries_size(directory, wanted);
    std::uint64_t done = 0;
    ZipDirectory gathered;
    // Where each wanted entry's local header lies in the pieces file, in the order of `wanted`.
    std::vector<std::uint64_t> offsets(wanted.size());
    RemoteArchive asked = archive;
    {
        FileWriter pieces(pieces_path);
        for (const ArchiveSpan& span : spans) {
            const TransferRequest request = piece_request(asked, span.first, span.end - 1);
            const std::uint64_t written_before = gathered.offset;
            // The sink also counts what arrived, for the progress of all the spans together.
            const PieceFetch fetch = fetch_piece(request, [&](const char* data, std::size_t size) {
                pieces.write(data, size);
                gathered.offset += size;
                done += size;
                if (progress) {
                    progress(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
                }
            });
            result.answer = answer_of(fetch, archive);
            result.outcome = fetch.outcome;
            if (result.answer != RemoteAnswer::READ) {
                return result;
            }
            asked = following(archive, fetch);
            for (const std::size_t i : span.members) {
                offsets[i] =
                    written_before + directory.entries[wanted[i]].local_header_offset - span.first;
            }
        }
        pieces.close();
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        ZipEntry entry = directory.entries[wanted[i]];
        entry.local_header_offset = offsets[i];
        gathered.entries.push_back(std::move(entry));
    }
    platform::ReadOnlyFile pieces_file(pieces_path, platform::FileReading::OWN);
    try {
        locate_entry_data(pieces_file, gathered);
    } catch (const ExtractionFailure& failure) {
        if (failure.kind() != ExtractionFailureKind::INVALID_ARCHIVE) {
            throw;
        }
        result.answer = RemoteAnswer::FAILED;
        result.outcome = other_bytes(archive, failure);
        return result;
    }
    result.entries = std::move(gathered.entries);
    return result;
}

}  // namespace vireth
