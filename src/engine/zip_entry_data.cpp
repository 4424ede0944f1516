/*
 * Works out where each entry's compressed bytes begin, which takes a look at the entry's local
 * header, and writes the result into the directory's entries. An entry whose header or data would
 * reach into the central directory makes the whole archive invalid.
 */
#include "engine/zip_entry_data.h"

#include <fmt/format.h>

#include "engine/archive_window.h"
#include "engine/extraction_failure.h"
#include "engine/little_endian.h"

namespace vireth {

namespace {

constexpr std::uint32_t LOCAL_HEADER_SIGNATURE = 0x04034B50;
// The fixed part only; the name and the extra field follow it with lengths of their own.
constexpr std::size_t LOCAL_HEADER_SIZE = 30;

// Sets the entry's data offset; its span must end before the central directory begins.
void locate(ArchiveWindow& window, ZipEntry& entry, std::uint64_t directory_offset) {
    // The start is compared before subtracting, since the unsigned difference would wrap for a
    // header beyond the directory. With the directory at 1000, a header at 970 just fits and one
    // at 971 counts as missing.
    const std::uint64_t start = entry.local_header_offset;
    const std::uint8_t* header =
        start <= directory_offset && directory_offset - start >= LOCAL_HEADER_SIZE
            ? window.bytes(start, LOCAL_HEADER_SIZE)
            : nullptr;
    if (!header || load_u32(header) != LOCAL_HEADER_SIGNATURE) {
        throw_invalid_archive(fmt::format("the local header of entry '{}' is missing", entry.name));
    }
    // The lengths come from the local header itself. A header at 100 with a 9-byte name and no
    // extra field puts the data at 100 + 30 + 9 = 139.
    entry.data_offset = start + LOCAL_HEADER_SIZE + load_u16(header + 26) + load_u16(header + 28);
    // Compares against the room left instead of adding the size to the offset, as a huge declared
    // size could wrap that sum.
    if (entry.data_offset > directory_offset ||
        entry.compressed_size > directory_offset - entry.data_offset) {
        throw_invalid_archive(
            fmt::format("the data of entry '{}' runs into the central directory", entry.name));
    }
}

}  // namespace

void locate_entry_data(platform::ReadOnlyFile& file, ZipDirectory& directory) {
    ArchiveWindow window(file);
    for (ZipEntry& entry : directory.entries) {
        locate(window, entry, directory.offset);
    }
}

}  // namespace vireth
