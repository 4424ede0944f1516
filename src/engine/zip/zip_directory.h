#pragma once
// The central directory of a ZIP archive, read by our own code rather than a library's, so
// that the one copy of it can be shared by every thread of an extraction and every number in
// it is checked before it is used: archives come from a server and are treated as hostile.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zip/archive_bytes.h"
#include "platform/platform.h"

namespace vireth {

struct ZipEntry {
    std::string name;        // UTF-8, decoded as the entry's flags say; not yet cleaned
    std::uint64_t size = 0;  // unpacked, as the directory declares it
    std::uint64_t compressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint64_t data_offset = 0;  // where the compressed bytes begin; set by locate_entry_data
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;

    bool is_encrypted() const;
};

// The compression methods this installer unpacks.
inline constexpr std::uint16_t METHOD_STORED = 0;
inline constexpr std::uint16_t METHOD_DEFLATE = 8;
inline constexpr std::uint16_t METHOD_BZIP2 = 12;
inline constexpr std::uint16_t METHOD_LZMA = 14;

struct ZipDirectory {
    std::vector<ZipEntry> entries;  // in the directory's order
    std::uint64_t offset = 0;       // where the directory begins; every entry's data lies before
};

// Reads the end records (ZIP64 ones included) and every directory record. Throws
// ExtractionFailure (INVALID_ARCHIVE) for a file that is not a ZIP archive, saying what it is
// instead, and for any record that disagrees with the others or points outside the file.
// Failures to read the file are thrown as std::filesystem::filesystem_error.
ZipDirectory read_zip_directory(ArchiveBytes& bytes);
ZipDirectory read_zip_directory(platform::ReadOnlyFile& file);

// Where the central directory begins, by the end records alone: what a reader that holds only
// the archive's last bytes needs, to know which bytes before them it must fetch too. Throws as
// read_zip_directory does.
std::uint64_t find_zip_directory(ArchiveBytes& bytes);

}  // namespace vireth
