// NewFile and ReadOnlyFile on Windows. NewFile creates with CREATE_NEW, which refuses any
// existing entry, a link or junction included; ReadOnlyFile reads at explicit offsets.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "platform/platform.h"

namespace vireth::platform {

namespace {

// Takes the error from the calling thread's last-error value, so it must be called straight after
// the failed call, before another Windows call can replace that value.
[[noreturn]] void fail(const char* action, const std::filesystem::path& path) {
    const DWORD error = ::GetLastError();
    throw std::filesystem::filesystem_error(
        action, path, std::error_code(static_cast<int>(error), std::system_category()));
}

// Closes a file just opened and refuses it: a constructor that throws runs no destructor.
[[noreturn]] void refuse_and_close(HANDLE file, const std::filesystem::path& path,
                                   FileRefusal refusal) {
    ::CloseHandle(file);
    throw FileRefused(path, refusal);
}

// A failed open, with what was found at the path named where it explains the failure: a folder
// cannot be opened as a file, and says so only as access denied.
[[noreturn]] void fail_to_open(const std::filesystem::path& path) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw FileRefused(path, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileRefusal::LINK
                                                                            : FileRefusal::FOLDER);
    }
    ::SetLastError(error);
    fail("cannot open file", path);
}

// Refuses, closing it, an open file that is a link (`own`: opened as the link itself), not a
// regular file, or (`own`) one with other names; its size otherwise.
std::uint64_t size_unless_refused(HANDLE file, const std::filesystem::path& path, bool own) {
    // Asked first: a pipe or a device has no file information to give.
    switch (::GetFileType(file)) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_PIPE:
            refuse_and_close(file, path, FileRefusal::FIFO);
        case FILE_TYPE_CHAR:
            refuse_and_close(file, path, FileRefusal::DEVICE);
        default:
            refuse_and_close(file, path, FileRefusal::NOT_REGULAR);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        ::SetLastError(error);
        fail("cannot read file size", path);
    }
    if (own && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        refuse_and_close(file, path, FileRefusal::LINK);
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        refuse_and_close(file, path, FileRefusal::FOLDER);
    }
    if (own && information.nNumberOfLinks > 1) {
        refuse_and_close(file, path, FileRefusal::OTHER_NAMES);
    }
    return (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
}

// Handles are stored as integers. The mark for no open file is INVALID_HANDLE_VALUE, not null, so
// checks must compare against that.
HANDLE handle_of(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// Reads up to `size` bytes at `offset`, fewer only at the file's end.
std::size_t read_fully_at(HANDLE file, const std::filesystem::path& path, std::uint64_t offset,
                          char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        OVERLAPPED position{};
        const std::uint64_t at = offset + total;
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD piece = static_cast<DWORD>(
            std::min<std::size_t>(size - total, std::numeric_limits<DWORD>::max()));
        DWORD count = 0;
        if (!::ReadFile(file, buffer + total, piece, &count, &position)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            fail("cannot read file", path);
        }
        if (count == 0) {
            break;
        }
        total += count;
    }
    return total;
}

}  // namespace

NewFile::NewFile(const std::filesystem::path& path, FileStart start)
    : _path(path), _handle(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    if (start == FileStart::NEW_FILE) {
        const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            fail("cannot create file", path);
        }
        _handle = reinterpret_cast<std::intptr_t>(file);
        return;
    }
    // The link itself is opened, never its target, and then refused.
    // The log may have another appender (vireth-engine beside the window): each record is one
    // append, so they share it.
    const bool own = start == FileStart::APPEND_OWN;
    const HANDLE file = ::CreateFileW(
        path.c_str(), FILE_APPEND_DATA, own ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ,
        nullptr, own ? OPEN_ALWAYS : OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail_to_open(path);
    }
    _size_at_open = size_unless_refused(file, path, true);
    _handle = reinterpret_cast<std::intptr_t>(file);
}

NewFile::~NewFile() {
    if (handle_of(_handle) != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_of(_handle));
    }
}

void NewFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile counts in a DWORD, so larger sizes go in pieces. A plain cast would turn
        // exactly 4 GiB into 0 and the loop would never advance.
        const DWORD piece =
            static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!::WriteFile(handle_of(_handle), data, piece, &written, nullptr)) {
            fail("cannot write file", _path);
        }
        data += written;
        size -= written;
    }
}

void NewFile::close() {
    const HANDLE file = handle_of(_handle);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    // Forgotten before closing, so that when fail() throws, the destructor does not close the same
    // handle again.
    _handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (!::CloseHandle(file)) {
        fail("cannot close file", _path);
    }
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path, FileReading reading)
    : _path(path), _handle(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    // One of the installer's own files: the link itself is opened, never its target, and then
    // refused.
    const bool own = reading == FileReading::OWN;
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail_to_open(path);
    }
    _size = size_unless_refused(file, path, own);
    _handle = reinterpret_cast<std::intptr_t>(file);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (handle_of(_handle) != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_of(_handle));
    }
}

std::size_t ReadOnlyFile::read_at(std::uint64_t offset, char* buffer, std::size_t size) {
    return read_fully_at(handle_of(_handle), _path, offset, buffer, size);
}

PieceFile::PieceFile(const std::filesystem::path& path, FileStart start)
    : _path(path), _handle(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    const bool new_file = start == FileStart::NEW_FILE;
    // An existing part: the link itself is opened, never its target, and then refused.
    const HANDLE file = ::CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        new_file ? CREATE_NEW : OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (new_file ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (new_file) {
            fail("cannot create file", path);
        }
        fail_to_open(path);
    }
    if (!new_file) {
        _size_at_open = size_unless_refused(file, path, true);
    }
    _handle = reinterpret_cast<std::intptr_t>(file);
}

PieceFile::~PieceFile() {
    if (handle_of(_handle) != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_of(_handle));
    }
}

// An offset in OVERLAPPED on a handle opened for synchronous use reads or writes there without
// a shared position; the system takes the calls of several threads one after the other.
void PieceFile::write_at(std::uint64_t offset, const char* data, std::size_t size) {
    while (size > 0) {
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        position.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD piece =
            static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!::WriteFile(handle_of(_handle), data, piece, &written, &position)) {
            fail("cannot write file", _path);
        }
        data += written;
        offset += written;
        size -= written;
    }
}

std::size_t PieceFile::read_at(std::uint64_t offset, char* buffer, std::size_t size) {
    return read_fully_at(handle_of(_handle), _path, offset, buffer, size);
}

void PieceFile::close() {
    const HANDLE file = handle_of(_handle);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    _handle = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (!::CloseHandle(file)) {
        fail("cannot close file", _path);
    }
}

}  // namespace vireth::platform

namespace vireth::platform {

bool remove_link(const std::filesystem::path& path, std::error_code& error) {
    // These are the attributes of the link itself, so a link whose target is gone can still be
    // removed.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
        return false;
    }
    // A junction, or a symbolic link to a folder, is a folder entry: RemoveDirectoryW removes the
    // entry and never enters its target; DeleteFileW removes a link to a file as the link.
    const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                                 : ::DeleteFileW(path.c_str());
    if (!removed) {
        error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
        return false;
    }
    error.clear();
    return true;
}

}  // namespace vireth::platform

namespace vireth::platform {

// Opened without sharing: a second opener, in this process or another, is refused with a
// sharing violation until the handle is closed, which the system does when the process ends.
FileLock::FileLock(const std::filesystem::path& path)
    : _handle(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        _state = error == ERROR_SHARING_VIOLATION ? State::HELD_ELSEWHERE : State::UNAVAILABLE;
        _error = std::system_category().message(static_cast<int>(error));
        // A folder at the name is refused as access denied, as an unwritable folder would be.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            _state = State::REFUSED;
            _error =
                make_error_code((attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileRefusal::LINK
                                                                            : FileRefusal::FOLDER)
                    .message();
        }
        return;
    }
    // The lock's content is rewritten while it is held: a link, a second name of a file
    // elsewhere (a hard link) or anything but a file on disk is never taken for the lock.
    try {
        size_unless_refused(file, path, true);
    } catch (const FileRefused& refused) {
        _state = State::REFUSED;
        _error = refused.found();
        return;
    } catch (const std::filesystem::filesystem_error& failure) {
        // Opened, but nothing a file on disk would answer (Wine: a FIFO of the Linux side).
        _state = State::REFUSED;
        _error = make_error_code(FileRefusal::NOT_REGULAR).message() + " (" +
                 failure.code().message() + ")";
        return;
    }
    _handle = reinterpret_cast<std::intptr_t>(file);
    _state = State::HELD;
}

FileLock::~FileLock() {
    if (handle_of(_handle) != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_of(_handle));
    }
}

}  // namespace vireth::platform

namespace vireth::platform {

std::string FileLock::read_content() const {
    std::string content;
    const HANDLE file = handle_of(_handle);
    if (file == INVALID_HANDLE_VALUE || ::SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0) {
        return content;
    }
    char buffer[LOCK_CONTENT_LIMIT];
    DWORD count = 0;
    if (::ReadFile(file, buffer, sizeof buffer, &count, nullptr)) {
        content.assign(buffer, count);
    }
    return content;
}

void FileLock::replace_content(std::string_view text) {
    const HANDLE file = handle_of(_handle);
    // SetEndOfFile cuts the file at the current position, so the rewind must come first: from
    // position 0 it empties the file, while from further on it would keep the old text up to
    // there. The write then starts at 0.
    if (file == INVALID_HANDLE_VALUE || ::SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0 ||
        !::SetEndOfFile(file)) {
        return;
    }
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace vireth::platform
