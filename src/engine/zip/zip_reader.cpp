/*
 * Opens an archive file and prepares its directory in one step, so a ZipArchive that exists is
 * ready to hand out entry streams. Filesystem errors from opening or reading go through
 * throw_file_error.
 */
#include "engine/zip/zip_reader.h"

#include "engine/zip/zip_entry_data.h"

namespace vireth {

namespace {

platform::ReadOnlyFile open_archive_file(const std::filesystem::path& zip_path) {
    try {
        return platform::ReadOnlyFile(zip_path);
    } catch (const std::filesystem::filesystem_error& error) {
        throw_file_error(error);
    }
}

// locate_entry_data needs the entries and the directory offset that read_zip_directory delivers,
// so the order is fixed.
ZipDirectory read_checked_directory(platform::ReadOnlyFile& file) {
    try {
        ZipDirectory directory = read_zip_directory(file);
        locate_entry_data(file, directory);
        return directory;
    } catch (const std::filesystem::filesystem_error& error) {
        throw_file_error(error);
    }
}

}  // namespace

// The directory is read through _file, so _file must stay declared before _directory: members are
// initialised in declaration order.
ZipArchive::ZipArchive(const std::filesystem::path& zip_path)
    : _file(open_archive_file(zip_path)), _directory(read_checked_directory(_file)) {}

// The at() call throws std::out_of_range for an index past the last entry.
std::unique_ptr<ZipEntryStream> ZipArchive::open_entry(std::size_t index,
                                                       std::vector<std::uint8_t>& input_buffer) {
    return open_zip_entry(_file, _directory.entries.at(index), input_buffer);
}

}  // namespace vireth
