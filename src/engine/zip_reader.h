#pragma once
// Reading ZIP archives with libzip: the archive handle, entry names, entry contents with their
// CRC-32 checked, and the one mapping from libzip's errors to the extraction failure classes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <zip.h>

namespace vireth {

enum class ExtractionFailureKind {
    INVALID_ARCHIVE,    // not a ZIP archive, or damaged (a CRC-32 mismatch included)
    PERMISSION_DENIED,  // access denied to the archive, the target folder or an entry's path
    IO_ERROR,           // any other input/output failure
};

// A failure of one of the expected classes. Anything else (an encrypted entry, an unsupported
// compression method) is thrown as another exception and reported as unexpected.
class ExtractionFailure : public std::runtime_error {
public:
    ExtractionFailure(ExtractionFailureKind kind, const std::string& description)
        : std::runtime_error(description), _kind(kind) {}
    ExtractionFailureKind kind() const { return _kind; }

private:
    ExtractionFailureKind _kind;
};

// Throws the failure that a libzip error stands for; `context` names what was being done.
[[noreturn]] void throw_zip_error(zip_error_t* error, const std::string& context);

// Throws a file-system failure as the matching extraction failure.
[[noreturn]] void throw_file_error(const std::filesystem::filesystem_error& error);

struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveCloser>;

ZipArchive open_zip_archive(const std::filesystem::path& zip_path);

// UTF-8 when the entry's language-encoding flag is set, otherwise code page 437.
std::string entry_name(zip_t* archive, std::uint64_t index);

// The contents of one entry as a stream of bounded pieces. The CRC-32 (and the size) is
// checked when the end is reached.
class ZipEntryStream {
public:
    virtual ~ZipEntryStream() = default;

    // Up to `capacity` bytes; 0 once the entry has ended and passed its checks.
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
};

// Opens entry `index` for reading, by libzip where it knows the entry's compression method and
// by our own LZMA decoder for LZMA entries that this libzip cannot read.
std::unique_ptr<ZipEntryStream> open_zip_entry(zip_t* archive, std::uint64_t index);

}  // namespace vireth
