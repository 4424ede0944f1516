#pragma once
// A file written from the start, replacing any file of that name. Every failure is thrown as
// std::filesystem::filesystem_error carrying the system's own error code and the path, so
// callers can tell "access denied" from a full disk.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>

namespace vireth {

class FileWriter {
public:
    explicit FileWriter(const std::filesystem::path& path);
    ~FileWriter() = default;  // an unclosed file is closed without reporting failures
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void write(const char* data, std::size_t size);

    // Flushes and closes; throws when the data could not all reach the disk.
    void close();

    const std::filesystem::path& path() const { return _path; }

private:
    [[noreturn]] void fail(const char* action) const;

    std::filesystem::path _path;
    std::unique_ptr<char[]> _buffer;
    std::ofstream _stream;
};

// "Permission denied: /base/file.zip": a file-system failure as log lines show it.
std::string describe_file_error(const std::filesystem::filesystem_error& error);

// Whether a failure is a refusal of access rather than any other input/output failure.
bool is_access_denied(const std::error_code& code);

}  // namespace vireth
