#pragma once
// Files and folders as the installer meets them in a folder others may write: links, what
// stands at a name, and the guarded ways to open, read, write and lock its own files.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vireth::platform {

// True for a symbolic link and, on Windows, for any reparse point such as a junction: entries
// that removal must never follow.
bool is_link_or_junction(const std::filesystem::path& path);

// Whether a regular file stands at `path` itself, not behind a link or junction.
inline bool is_regular_file_itself(const std::filesystem::path& path) {
    std::error_code error;
    return !is_link_or_junction(path) &&
           std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

// Removes the link or junction at `path` itself, never anything it points to (on Windows a
// junction or a link to a folder is removed as a folder entry, which leaves its target alone).
// False with `error` set when it could not be removed.
bool remove_link(const std::filesystem::path& path, std::error_code& error);

// What stands at a name, seen without following a link.
enum class EntryKind {
    NOTHING,  // no entry of that name
    FILE,     // a regular file
    FOLDER,   // a folder itself
    LINK,     // a symbolic link, or on Windows any reparse point (a junction included)
    OTHER,    // anything else, or an entry the system would not describe
};

struct EntryFacts {
    EntryKind kind = EntryKind::NOTHING;
    std::uint64_t size = 0;  // of a FILE
};

// What stands at each of `names` (single components) directly in `folder`, in the order of
// `names`; a link is reported, never followed. For the check of thousands of installed files at
// every start: on Windows one listing of the folder answers for every name (compared without
// regard to case, as the file system compares them), where asking for each file alone would
// open each; elsewhere each name is asked of the open folder. A folder that cannot be opened
// sets `error` and answers OTHER for every name.
std::vector<EntryFacts> look_up_entries(const std::filesystem::path& folder,
                                        const std::vector<std::filesystem::path>& names,
                                        std::error_code& error);

// What was found where one of the installer's own files was to be opened, when it was not such a
// file. Carried as the error code of the std::filesystem::filesystem_error that refuses it, whose
// text then names what was found and the path.
enum class FileRefusal {
    LINK = 1,     // a symbolic link, or on Windows a junction or other reparse point
    FOLDER,       // a folder
    FIFO,         // a FIFO (named pipe)
    DEVICE,       // a device
    NOT_REGULAR,  // anything else that is not a regular file (a socket)
    OTHER_NAMES,  // a regular file with other names (hard links), maybe far outside the folder
    TOO_LARGE,    // a regular file larger than any true file of its kind
};

const std::error_category& file_refusal_category();
std::error_code make_error_code(FileRefusal refusal);

}  // namespace vireth::platform

template <>
struct std::is_error_code_enum<vireth::platform::FileRefusal> : std::true_type {};

namespace vireth::platform {

// The failure that refuses such a file; code() is its FileRefusal.
class FileRefused : public std::filesystem::filesystem_error {
public:
    FileRefused(const std::filesystem::path& path, FileRefusal refusal, std::string found = {});

    // What was found, for a message that names the path beside it: "a FIFO, not a file",
    // "267 MB, more than the 4 MB a file of its kind holds".
    const std::string& found() const { return _found; }

private:
    std::string _found;
};

// Where a NewFile's writing starts.
enum class FileStart {
    // A file that did not exist before: creating it fails when anything is already at the path,
    // a link included, so a link planted there is never written through.
    NEW_FILE,
    // An existing regular file, continued at its end (a download resumed from its kept part):
    // a link, a folder, a file with other names (hard links) or a missing file at the path fails.
    CONTINUE_EXISTING,
    // One of the installer's own files in a folder others may write (the log), continued at its
    // end or created: only a regular file with no other name, never through a link, and opened
    // without waiting (a FIFO or device there fails at once).
    APPEND_OWN,
};

// A file open for writing, by default one that did not exist before (see FileStart). Every
// failure is thrown as std::filesystem::filesystem_error carrying the system's own error code.
class NewFile {
public:
    explicit NewFile(const std::filesystem::path& path, FileStart start = FileStart::NEW_FILE);
    ~NewFile();  // closes without reporting failures
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Writes all of `size` bytes.
    void write(const char* data, std::size_t size);

    // Closes the file; throws when the system reports that the data could not be stored.
    void close();

    const std::filesystem::path& path() const { return _path; }
    // How many bytes the file held when it was opened: 0 for a new one.
    std::uint64_t size_at_open() const { return _size_at_open; }

private:
    std::filesystem::path _path;
    std::intptr_t _handle;
    std::uint64_t _size_at_open = 0;
};

// What a ReadOnlyFile may open. Whatever the kind, a FIFO or a device fails at once, where
// opening one would wait for a writer or read without end.
enum class FileReading {
    // A regular file (an archive, a game file), through a link as well.
    REGULAR,
    // One of the installer's own files in a folder others may write (its records, journals,
    // configuration): never through a link, and never a file with other names (hard links).
    OWN,
};

// A file opened for reading at any offset, without a shared file position, so that several
// readers never disturb each other. Failures are thrown as std::filesystem::filesystem_error,
// whose text names what was found at the path when it was not a file to read.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path,
                          FileReading reading = FileReading::REGULAR);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    std::uint64_t size() const { return _size; }

    // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
    std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t size);

private:
    std::filesystem::path _path;
    std::intptr_t _handle;
    std::uint64_t _size = 0;
};

// A download's part filled in pieces by several connections at once, each writing at its own
// offsets, and read back behind them for the digest, all through one handle: Windows lets no
// second handle read a file that this process holds open for writing. Opened as NewFile opens
// for FileStart::NEW_FILE (nothing may be at the path) or FileStart::CONTINUE_EXISTING (only a
// regular file with no other name, never through a link); writes and reads keep no shared
// file position, so threads never disturb each other. Failures are thrown as
// std::filesystem::filesystem_error.
class PieceFile {
public:
    PieceFile(const std::filesystem::path& path, FileStart start);
    ~PieceFile();  // closes without reporting failures
    PieceFile(const PieceFile&) = delete;
    PieceFile& operator=(const PieceFile&) = delete;

    // Writes all of `size` bytes at `offset`; a file shorter than that grows (with zeros
    // between its end and `offset`).
    void write_at(std::uint64_t offset, const char* data, std::size_t size);

    // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
    std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t size);

    // Closes the file; throws when the system reports that the data could not be stored.
    void close();

    std::uint64_t size_at_open() const { return _size_at_open; }

private:
    std::filesystem::path _path;
    std::intptr_t _handle;
    std::uint64_t _size_at_open = 0;
};

// The whole of one of the installer's own files (FileReading::OWN), of at most `largest_size`
// bytes: a larger one is refused before anything is read, so that a file planted in its place
// never costs more memory than a true one would. Failures as for ReadOnlyFile; a missing file
// fails with std::errc::no_such_file_or_directory.
std::string read_own_file(const std::filesystem::path& path, std::uint64_t largest_size);

// An exclusive lock held through a file for as long as the object lives. The system releases it
// when the process ends however it ends, so a crash never leaves a stale lock behind. The file
// is created when missing and left in place; a link at its name is never followed.
class FileLock {
public:
    static constexpr std::size_t LOCK_CONTENT_LIMIT = 4096;

    enum class State {
        HELD,            // this object holds the lock
        HELD_ELSEWHERE,  // another process (or another FileLock) holds it
        UNAVAILABLE,     // the file could not be opened or locked; see error()
        // Something else stands at the lock's name (a link, a hard link to a file elsewhere, a
        // FIFO, a device, a folder), planted by someone who can write the folder; error() says
        // what. Never opened for writing.
        REFUSED,
    };

    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return _state; }
    const std::string& error() const { return _error; }

    // The file's content (its first LOCK_CONTENT_LIMIT bytes: a lock holds a line, and a
    // larger file planted there is read no further), and replacing it, while this object holds
    // the lock; failures leave the content as it was (reading gives an empty text) and are not
    // reported.
    std::string read_content() const;
    void replace_content(std::string_view text);

private:
    std::intptr_t _handle;
    State _state = State::UNAVAILABLE;
    std::string _error;
};

}  // namespace vireth::platform
