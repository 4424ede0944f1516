#pragma once
// A file written from the start under a name that nothing held before. Every failure is thrown
// as std::filesystem::filesystem_error carrying the system's own error code and the path, so
// callers can tell "access denied" from a full disk.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace vireth {

class FileWriter {
public:
    // Small pieces are gathered into writes of `buffer_size` bytes; larger ones go straight on.
    explicit FileWriter(const std::filesystem::path& path, std::size_t buffer_size = 1 << 20,
                        platform::FileStart start = platform::FileStart::NEW_FILE);
    ~FileWriter() = default;  // an unclosed file is closed without reporting failures
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void write(const char* data, std::size_t size);

    // Writes what is gathered and closes; throws when the data could not all reach the disk.
    void close();

    const std::filesystem::path& path() const { return _file.path(); }
    std::uint64_t size_at_open() const { return _file.size_at_open(); }

private:
    void flush();

    platform::NewFile _file;
    std::unique_ptr<char[]> _buffer;
    std::size_t _capacity;
    std::size_t _filled = 0;
};

// Clears the way for a new file at `path`: a file or a link standing there is removed (a link
// as a link, its target untouched); a folder is left for the creation to fail on.
void remove_file_or_link(const std::filesystem::path& path);

// "Permission denied: /base/file.zip": a file-system failure as log lines show it.
std::string describe_file_error(const std::filesystem::filesystem_error& error);

// Whether a failure is a refusal of access rather than any other input/output failure.
bool is_access_denied(const std::error_code& code);

}  // namespace vireth
