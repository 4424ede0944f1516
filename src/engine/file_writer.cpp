#include "engine/file_writer.h"

#include <cerrno>
#include <string>

#include "engine/utf8.h"

namespace vireth {

namespace {

// The streams report only that a call failed; the reason is left in errno by the C library
// call underneath.
std::error_code last_system_error() {
    const int code = errno;
    return code != 0 ? std::error_code(code, std::generic_category())
                     : std::make_error_code(std::errc::io_error);
}

}  // namespace

// Pieces of a few KiB reach the system in writes of this size, which saves most of the system
// calls on a large archive while keeping memory use small.
constexpr std::size_t WRITE_BUFFER_SIZE = 256 * 1024;

FileWriter::FileWriter(const std::filesystem::path& path)
    : _path(path), _buffer(std::make_unique<char[]>(WRITE_BUFFER_SIZE)) {
    _stream.rdbuf()->pubsetbuf(_buffer.get(), WRITE_BUFFER_SIZE);
    errno = 0;
    _stream.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!_stream.is_open()) {
        fail("cannot create file");
    }
}

void FileWriter::write(const char* data, std::size_t size) {
    errno = 0;
    _stream.write(data, static_cast<std::streamsize>(size));
    if (!_stream) {
        fail("cannot write file");
    }
}

void FileWriter::close() {
    if (!_stream.is_open()) {
        return;
    }
    errno = 0;
    _stream.flush();
    const bool flushed = static_cast<bool>(_stream);
    const std::error_code flush_error = flushed ? std::error_code() : last_system_error();
    errno = 0;
    _stream.close();
    if (!flushed) {
        throw std::filesystem::filesystem_error("cannot write file", _path, flush_error);
    }
    if (!_stream) {
        fail("cannot close file");
    }
}

void FileWriter::fail(const char* action) const {
    throw std::filesystem::filesystem_error(action, _path, last_system_error());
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
