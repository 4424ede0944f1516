#include "engine/core/file_writer.h"

#include <cstring>

#include "engine/core/utf8.h"

namespace vireth {

FileWriter::FileWriter(const std::filesystem::path& path, std::size_t buffer_size,
                       platform::FileStart start)
    : _file(path, start), _buffer(std::make_unique<char[]>(buffer_size)), _capacity(buffer_size) {}

void FileWriter::write(const char* data, std::size_t size) {
    if (_filled + size > _capacity) {
        flush();
    }
    if (size >= _capacity) {
        _file.write(data, size);
        return;
    }
    std::memcpy(_buffer.get() + _filled, data, size);
    _filled += size;
}

void FileWriter::flush() {
    if (_filled > 0) {
        const std::size_t filled = _filled;
        _filled = 0;
        _file.write(_buffer.get(), filled);
    }
}

void FileWriter::close() {
    flush();
    _file.close();
}

void remove_file_or_link(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
        return;
    }
    if (!std::filesystem::remove(path, error) && error) {
        throw std::filesystem::filesystem_error("cannot replace file", path, error);
    }
}

std::string describe_file_error(const std::filesystem::filesystem_error& error) {
    std::string text = error.code().message();
    if (!error.path1().empty()) {
        text += ": " + path_to_utf8(error.path1());
    }
    return text;
}

bool is_access_denied(const std::error_code& code) {
    return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
}

}  // namespace vireth
