#pragma once
// An opened ZIP archive: its file, and its central directory read once and checked, which
// every thread of an extraction shares.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/zip/extraction_failure.h"
#include "engine/zip/zip_directory.h"
#include "engine/zip/zip_entry_stream.h"
#include "platform/platform.h"

namespace vireth {

class ZipArchive {
public:
    // Opens the archive, reads its directory and finds every entry's data. Throws
    // ExtractionFailure: INVALID_ARCHIVE when it is not a ZIP archive or not a consistent
    // one (entries whose data overlap included), else for the file's access or reading.
    explicit ZipArchive(const std::filesystem::path& zip_path);

    const std::vector<ZipEntry>& entries() const { return _directory.entries; }

    // Opens entry `index` for reading (see open_zip_entry). Safe to call from several threads
    // at once, each with an input buffer of its own that it keeps from one entry to the next.
    std::unique_ptr<ZipEntryStream> open_entry(std::size_t index,
                                               std::vector<std::uint8_t>& input_buffer);

private:
    platform::ReadOnlyFile _file;
    ZipDirectory _directory;
};

}  // namespace vireth
