#pragma once
// Which bytes of a client archive on the server a repair or an update fetches: for each wanted
// entry, from its local header to where the next entry (or the directory) begins, with the
// pieces that lie close together gathered into one span, which one range request fetches.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/zip/zip_directory.h"

namespace vireth {

// The most a local header and a data descriptor add to an entry's compressed bytes: a name and
// an extra field of up to 64 KiB each. A piece longer than this holds bytes no entry needs (a
// gap the archive's writer left), which are not fetched.
inline constexpr std::uint64_t MAX_ENTRY_OVERHEAD = 30 + 2 * 0xFFFF + 24;

// Pieces no further apart than this come in one request: the bytes between them (another
// entry's, or a gap) cost less than a request each, and an update of a few hundred small files
// asks for a few ranges.
inline constexpr std::uint64_t MERGE_GAP = 64 * 1024;

struct ArchiveSpan {
    std::uint64_t first = 0;
    std::uint64_t end = 0;             // exclusive
    std::vector<std::size_t> members;  // indexes into `wanted`, in the archive's order
};

// The spans that hold the pieces of `wanted` (indexes into `directory.entries`), in the
// archive's order; entries that share a local header keep the order of `wanted`. Throws
// ExtractionFailure for an entry whose piece lies outside the archive.
std::vector<ArchiveSpan> spans_of(const ZipDirectory& directory,
                                  const std::vector<std::size_t>& wanted);

}  // namespace vireth
