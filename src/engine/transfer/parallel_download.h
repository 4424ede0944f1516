#pragma once
// A large download over several connections at once. A single connection to a far server often
// stays well below the line's speed (its window, a server's limit per connection); a few at once
// fill the line. The file is cut into pieces handed to the connections in file order, each
// fetched with a Range and If-Range of the one version (piece_download.h) and written in place
// into the one part file, so that the front of the file grows steadily and the SHA-256 follows
// it, read back from where the pieces landed. The resume record (resume_record.h) names the
// bytes the part holds, so a stop, a kill or a broken connection costs only what was in flight.
//
// Memory: each connection holds libcurl's receive buffer (16 KiB) and its TLS state, and writes
// what arrives straight into the part; the digest reads back 1 MiB at a time. With 16
// connections that is under 4 MiB, whatever the file's size (vireth-engine's whole process
// peaks at about 17.5 MB fetching 1 GiB over 4).

#include <cstdint>
#include <optional>

#include "engine/transfer/archive_offer.h"
#include "engine/transfer/downloader.h"

namespace vireth {

// Files shorter than this come over one connection: the pieces would save less than their extra
// requests and handshakes cost.
inline constexpr std::int64_t PARALLEL_DOWNLOAD_THRESHOLD = std::int64_t{16} * 1024 * 1024;

// The work a connection takes at a time. Small enough that the front keeps close behind the
// connections and a stop leaves few holes; large enough that a request's round trip is lost
// in its transfer.
inline constexpr std::int64_t DOWNLOAD_PIECE_SIZE = std::int64_t{8} * 1024 * 1024;

enum class PartsEnd {
    DONE,            // the outcome says how the download ended
    ONE_CONNECTION,  // the file comes over one connection: no part with holes is left for it
};

// Fetches the request's file in pieces over request.connections connections when the server
// offers it with a length above PARALLEL_DOWNLOAD_THRESHOLD, a strong ETag and ranges;
// otherwise, or when a piece comes back of another version (the file changed, or the server
// stopped honouring ranges), leaves it to the one-connection download without a byte of the
// other version kept. Each piece's faults are tried again by the retry rule (retry_policy.h);
// a stop stops every connection; a fault that cannot pass fails the download. The kept part
// follows the download's rules (downloader.h, kept_download.h): a part the installer kept
// itself is known by the digest of the bytes it holds, in file order. Progress is reported on
// the caller's thread, counting every connection. Throws only what the download's own
// boundary catches (a progress callback's failure). When it leaves the file to one connection
// after asking the server about it, `asked` holds the answer, so that it is not asked twice.
PartsEnd download_in_parts(const DownloadRequest& request, DownloadOutcome& outcome,
                           std::optional<ArchiveOffer>& asked);

}  // namespace vireth
