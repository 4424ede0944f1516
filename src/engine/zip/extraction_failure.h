#pragma once
// The ways an extraction can fail that the log tells apart, each with its own record.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vireth {

enum class ExtractionFailureKind {
    INVALID_ARCHIVE,    // not a ZIP archive, damaged, or refused as hostile; the text says why
    PERMISSION_DENIED,  // access denied to the archive, the target folder or an entry's path
    IO_ERROR,           // any other input/output failure
    NO_ROOM,            // the disk has too little room for what the archive unpacks to, found
                        // before the first entry or when the disk filled; the archive may be sound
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

// Throws an archive that cannot be extracted as it stands; `reason` completes the log's
// "Invalid ZIP file: {path}: " record.
[[noreturn]] void throw_invalid_archive(const std::string& reason);

// Throws a file-system failure as the matching extraction failure.
[[noreturn]] void throw_file_error(const std::filesystem::filesystem_error& error);

}  // namespace vireth
