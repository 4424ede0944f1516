#include "engine/zip/zip_entry_data.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "engine/zip/archive_window.h"
#include "engine/zip/extraction_failure.h"
#include "engine/zip/little_endian.h"

namespace vireth {

namespace {

constexpr std::uint32_t LOCAL_HEADER_SIGNATURE = 0x04034B50;
constexpr std::size_t LOCAL_HEADER_SIZE = 30;

// Sets the entry's data offset; its span must end before the central directory begins.
void locate(ArchiveWindow& window, ZipEntry& entry, std::uint64_t directory_offset) {
    const std::uint64_t start = entry.local_header_offset;
    const std::uint8_t* header =
        start <= directory_offset && directory_offset - start >= LOCAL_HEADER_SIZE
            ? window.bytes(start, LOCAL_HEADER_SIZE)
            : nullptr;
    if (!header || load_u32(header) != LOCAL_HEADER_SIGNATURE) {
        throw_invalid_archive(fmt::format("the local header of entry '{}' is missing", entry.name));
    }
    entry.data_offset = start + LOCAL_HEADER_SIZE + load_u16(header + 26) + load_u16(header + 28);
    if (entry.data_offset > directory_offset ||
        entry.compressed_size > directory_offset - entry.data_offset) {
        throw_invalid_archive(
            fmt::format("the data of entry '{}' runs into the central directory", entry.name));
    }
}

}  // namespace

void locate_entry_data(platform::ReadOnlyFile& file, ZipDirectory& directory) {
    std::vector<ZipEntry>& entries = directory.entries;
    // In the order the entries lie in the file, so the local headers are read front to back
    // through one window, and each span need only be held against the next.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].local_header_offset < entries[b].local_header_offset;
    });
    ArchiveFileBytes bytes(file);
    ArchiveWindow window(bytes);
    for (std::size_t i = 0; i < order.size(); ++i) {
        ZipEntry& entry = entries[order[i]];
        locate(window, entry, directory.offset);
        if (i == 0) {
            continue;
        }
        const ZipEntry& before = entries[order[i - 1]];
        if (before.data_offset + before.compressed_size > entry.local_header_offset) {
            const auto [first, second] = std::minmax(order[i - 1], order[i]);
            throw_invalid_archive(fmt::format("the entries '{}' and '{}' overlap in the archive",
                                              entries[first].name, entries[second].name));
        }
    }
}

}  // namespace vireth
