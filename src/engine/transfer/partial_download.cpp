#include "engine/transfer/partial_download.h"

#include <system_error>
#include <utility>

#include "engine/core/logger.h"
#include "engine/core/utf8.h"

namespace vireth {

PartialDownload::PartialDownload(std::filesystem::path path) : _path(std::move(path)) {
    remove_file_or_link(_path);
    _file.emplace(_path);
}

PartialDownload::PartialDownload(std::filesystem::path path, Continue) : _path(std::move(path)) {
    _file.emplace(_path, std::size_t{1} << 20, platform::FileStart::CONTINUE_EXISTING);
}

PartialDownload::~PartialDownload() {
    if (!_placed) {
        discard();
    }
}

void PartialDownload::write(const char* data, std::size_t size) {
    _file->write(data, size);
}

void PartialDownload::close() {
    _file->close();
}

void PartialDownload::place(const std::filesystem::path& dest_path) {
    std::error_code error;
    std::filesystem::rename(_path, dest_path, error);
    if (error) {
        throw std::filesystem::filesystem_error("cannot replace file", dest_path, error);
    }
    _placed = true;
}

// The handle goes first: Windows refuses to delete a file that is still open.
void PartialDownload::discard() noexcept {
    _file.reset();
    std::error_code error;
    std::filesystem::remove(_path, error);
    if (error) {
        try {
            get_logger()->warn("Could not delete {}: {}", path_to_utf8(_path), error.message());
        } catch (...) {
            // A destructor's clean-up has no one to tell when even the log fails.
        }
    }
}

}  // namespace vireth
