#pragma once
// A client archive on the server, read by ranges: first its tail, which holds the central
// directory, then only the bytes of the entries a repair or an update needs. The fetched entries
// are gathered one after the other in a local file, with their directory records moved to
// match, so the archive's own reader unpacks them and checks each size and CRC-32 as it does
// for a whole archive (zip_entry_stream.h).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/progress.h"
#include "engine/transfer/download_failure.h"
#include "engine/transfer/transfer_request.h"
#include "engine/zip/zip_directory.h"

namespace vireth {

// The fault of a server whose answer to a range request does not read as that part of the
// archive (a mirror or cache that shifts or mixes up ranges).
inline constexpr const char* RANGE_OTHER_BYTES =
    "the server answered the range request with other bytes";

// The archive, and how each of its pieces is fetched: every piece is asked with this request,
// its own range in place of the request's. Another version than the request's is answered
// whole, and counts as "no ranges"; without a version, whatever the server holds is checked by
// its length only. With mirrors, each piece is asked first of the address that sent the piece
// before it.
struct RemoteArchive : TransferRequest {
    std::uint64_t length = 0;  // the length the archive is known to have
};

enum class RemoteAnswer {
    READ,       // the directory or the pieces arrived
    NO_RANGES,  // the server takes no ranges, or holds another version: fetch the archive whole
    FAILED,     // the outcome says why (a stop included)
};

struct RemoteDirectory {
    RemoteAnswer answer = RemoteAnswer::FAILED;
    DownloadOutcome outcome;
    ZipDirectory directory;
    std::string validator;  // the version the server named
    std::string address;    // the address that sent the directory, and named `validator`
};

// The archive's central directory, from a range request on its tail (and, for a directory
// longer than the tail, one more on the bytes before it). Throws ExtractionFailure for a tail
// that holds no consistent directory.
RemoteDirectory fetch_remote_directory(const RemoteArchive& archive);

struct FetchedEntries {
    RemoteAnswer answer = RemoteAnswer::FAILED;
    DownloadOutcome outcome;
    // The entries asked for, in the order asked, as they lie in `pieces_path`: unpack them with
    // open_zip_entry on that file.
    std::vector<ZipEntry> entries;
};

// The bytes of `wanted` (indexes into `directory.entries`) gathered in a new file at
// `pieces_path`: for each entry, from its local header to where the next entry (or the
// directory) begins. `progress` counts the bytes fetched against all the pieces' bytes.
// Failures to write the file are thrown as std::filesystem::filesystem_error, an archive whose
// local headers do not fit its directory as ExtractionFailure.
FetchedEntries fetch_remote_entries(const RemoteArchive& archive, const ZipDirectory& directory,
                                    const std::vector<std::size_t>& wanted,
                                    const std::filesystem::path& pieces_path,
                                    const ProgressCallback& progress);

// The bytes fetch_remote_entries fetches for `wanted`.
std::uint64_t remote_entries_size(const ZipDirectory& directory,
                                  const std::vector<std::size_t>& wanted);

}  // namespace vireth
