#include "engine/transfer/archive_spans.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "engine/zip/extraction_failure.h"

namespace vireth {

namespace {

// Where each wanted entry's piece ends (exclusive): at the next entry's local header, or the
// directory, whichever comes first after it.
std::vector<std::uint64_t> piece_ends(const ZipDirectory& directory,
                                      const std::vector<std::size_t>& wanted) {
    std::vector<std::uint64_t> starts;
    starts.reserve(directory.entries.size());
    for (const ZipEntry& entry : directory.entries) {
        starts.push_back(entry.local_header_offset);
    }
    std::sort(starts.begin(), starts.end());
    std::vector<std::uint64_t> ends;
    for (std::size_t index : wanted) {
        const ZipEntry& entry = directory.entries[index];
        const auto next = std::upper_bound(starts.begin(), starts.end(), entry.local_header_offset);
        std::uint64_t end = next == starts.end() ? directory.offset : *next;
        end = std::min(end, entry.local_header_offset + entry.compressed_size + MAX_ENTRY_OVERHEAD);
        if (end <= entry.local_header_offset) {
            throw_invalid_archive(
                fmt::format("the entry '{}' lies outside the archive", entry.name));
        }
        ends.push_back(end);
    }
    return ends;
}

}  // namespace

std::vector<ArchiveSpan> spans_of(const ZipDirectory& directory,
                                  const std::vector<std::size_t>& wanted) {
    const std::vector<std::uint64_t> ends = piece_ends(directory, wanted);
    std::vector<std::size_t> order(wanted.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so that two records naming one local header lay out the pieces file the same
    // way on every standard library.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return directory.entries[wanted[a]].local_header_offset <
               directory.entries[wanted[b]].local_header_offset;
    });
    std::vector<ArchiveSpan> spans;
    for (const std::size_t i : order) {
        const std::uint64_t first = directory.entries[wanted[i]].local_header_offset;
        if (!spans.empty() && first <= spans.back().end + MERGE_GAP) {
            spans.back().end = std::max(spans.back().end, ends[i]);
        } else {
            spans.push_back({first, ends[i], {}});
        }
        spans.back().members.push_back(i);
    }
    return spans;
}

}  // namespace vireth
