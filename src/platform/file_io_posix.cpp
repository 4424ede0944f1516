// NewFile and ReadOnlyFile on POSIX systems. NewFile opens with O_EXCL, which also refuses a
// dangling link; ReadOnlyFile reads with pread, which keeps no shared file position.

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace vireth::platform {

namespace {

// The error number comes in as an argument, so errno is read at the call, before building the
// exception can change it.
[[noreturn]] void fail(const char* action, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(action, path,
                                            std::error_code(error, std::generic_category()));
}

[[noreturn]] void refuse_and_close(int descriptor, const std::filesystem::path& path,
                                   FileRefusal refusal) {
    ::close(descriptor);
    throw FileRefused(path, refusal);
}

// What stands at a path that is not a regular file.
FileRefusal refusal_of(mode_t mode) {
    if (S_ISDIR(mode)) {
        return FileRefusal::FOLDER;
    }
    if (S_ISFIFO(mode)) {
        return FileRefusal::FIFO;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return FileRefusal::DEVICE;
    }
    return FileRefusal::NOT_REGULAR;
}

// A failed open of one of the installer's own files (`own`: opened with O_NOFOLLOW, which fails
// with ELOOP on a link), with what was found at the path named where it explains the failure.
[[noreturn]] void fail_to_open(const std::filesystem::path& path, int error, bool own) {
    struct stat status {};
    if (own && error == ELOOP) {
        throw FileRefused(path, FileRefusal::LINK);
    }
    // ENXIO: a FIFO that nobody reads, opened for writing without waiting.
    if (error == ENXIO && ::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw FileRefused(path, refusal_of(status.st_mode));
    }
    fail("cannot open file", path, error);
}

// Refuses, closing it, an open file that is not a regular file, or (`own`) one with other names.
void refuse_unless_own(int descriptor, const std::filesystem::path& path, const struct stat& status,
                       bool own) {
    if (!S_ISREG(status.st_mode)) {
        refuse_and_close(descriptor, path, refusal_of(status.st_mode));
    }
    if (own && status.st_nlink > 1) {
        refuse_and_close(descriptor, path, FileRefusal::OTHER_NAMES);
    }
}

// The size of a file opened without waiting (O_NONBLOCK), once it has proved to be one of the
// installer's own; then its writes wait again, as for any file, with `flags` as its status flags.
// A file that is not is closed and refused.
std::uint64_t size_unless_refused(int descriptor, const std::filesystem::path& path, int flags) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        fail("cannot read file size", path, error);
    }
    refuse_unless_own(descriptor, path, status, true);
    ::fcntl(descriptor, F_SETFL, flags);
    return static_cast<std::uint64_t>(status.st_size);
}

// Reads up to `size` bytes at `offset`, fewer only at the file's end.
std::size_t read_fully_at(std::intptr_t handle, const std::filesystem::path& path,
                          std::uint64_t offset, char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        const ssize_t count = ::pread(static_cast<int>(handle), buffer + total, size - total,
                                      static_cast<off_t>(offset + total));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot read file", path, errno);
        }
        if (count == 0) {
            break;
        }
        total += static_cast<std::size_t>(count);
    }
    return total;
}

}  // namespace

NewFile::NewFile(const std::filesystem::path& path, FileStart start) : _path(path), _handle(-1) {
    if (start == FileStart::NEW_FILE) {
        const int descriptor =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor < 0) {
            fail("cannot create file", path, errno);
        }
        _handle = descriptor;
        return;
    }
    // O_NONBLOCK: opening a FIFO with no reader fails at once instead of waiting for one.
    const int creation = start == FileStart::APPEND_OWN ? O_CREAT : 0;
    const int descriptor = ::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | creation, 0666);
    if (descriptor < 0) {
        fail_to_open(path, errno, true);
    }
    _size_at_open = size_unless_refused(descriptor, path, O_APPEND);
    _handle = descriptor;
}

NewFile::~NewFile() {
    if (_handle >= 0) {
        ::close(static_cast<int>(_handle));
    }
}

void NewFile::write(const char* data, std::size_t size) {
    // One call may take fewer bytes than asked: if 4 of 10 are taken, the next round writes the
    // remaining 6 from data + 4. EINTR means nothing was taken, so the same piece is tried again.
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(_handle), data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write file", _path, errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void NewFile::close() {
    if (_handle < 0) {
        return;
    }
    const int descriptor = static_cast<int>(_handle);
    // Cleared before the close, so neither the destructor nor a second close() closes this number
    // again; by then the system may have given it to another file.
    _handle = -1;
    // Some file systems (NFS, full quotas) report a failed write only here.
    if (::close(descriptor) != 0 && errno != EINTR) {
        fail("cannot close file", _path, errno);
    }
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path, FileReading reading)
    : _path(path), _handle(-1) {
    // O_NONBLOCK: opening a FIFO with no writer fails or returns at once instead of waiting.
    const bool own = reading == FileReading::OWN;
    const int descriptor =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (own ? O_NOFOLLOW : 0));
    if (descriptor < 0) {
        fail_to_open(path, errno, own);
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        fail("cannot read file size", path, error);
    }
    refuse_unless_own(descriptor, path, status, own);
    _handle = descriptor;
    _size = static_cast<std::uint64_t>(status.st_size);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (_handle >= 0) {
        ::close(static_cast<int>(_handle));
    }
}

std::size_t ReadOnlyFile::read_at(std::uint64_t offset, char* buffer, std::size_t size) {
    return read_fully_at(_handle, _path, offset, buffer, size);
}

PieceFile::PieceFile(const std::filesystem::path& path, FileStart start)
    : _path(path), _handle(-1) {
    if (start == FileStart::NEW_FILE) {
        const int descriptor =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (descriptor < 0) {
            fail("cannot create file", path, errno);
        }
        _handle = descriptor;
        return;
    }
    // O_NONBLOCK: opening a FIFO fails or returns at once instead of waiting for a reader.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) {
        fail_to_open(path, errno, true);
    }
    _size_at_open = size_unless_refused(descriptor, path, 0);
    _handle = descriptor;
}

PieceFile::~PieceFile() {
    if (_handle >= 0) {
        ::close(static_cast<int>(_handle));
    }
}

void PieceFile::write_at(std::uint64_t offset, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written =
            ::pwrite(static_cast<int>(_handle), data, size, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write file", _path, errno);
        }
        data += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
}

std::size_t PieceFile::read_at(std::uint64_t offset, char* buffer, std::size_t size) {
    return read_fully_at(_handle, _path, offset, buffer, size);
}

void PieceFile::close() {
    if (_handle < 0) {
        return;
    }
    const int descriptor = static_cast<int>(_handle);
    _handle = -1;
    if (::close(descriptor) != 0 && errno != EINTR) {
        fail("cannot close file", _path, errno);
    }
}

}  // namespace vireth::platform

namespace vireth::platform {

// The entry's kind is not checked: a regular file would be removed too, so the caller must already
// know that the path is a link.
bool remove_link(const std::filesystem::path& path, std::error_code& error) {
    // unlink never follows the link it is given, whatever the link points to.
    if (::unlink(path.c_str()) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    error.clear();
    return true;
}

}  // namespace vireth::platform

namespace vireth::platform {

// flock belongs to the open file, not to the process: a second FileLock in the same process is
// refused as another process's would be, and the lock goes with the last descriptor.
FileLock::FileLock(const std::filesystem::path& path) : _handle(-1) {
    // O_NONBLOCK: a FIFO planted there fails at once instead of waiting for a writer.
    const int descriptor =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (descriptor < 0) {
        const int error = errno;
        if (error == ELOOP || error == EISDIR) {
            _state = State::REFUSED;
            _error =
                make_error_code(error == ELOOP ? FileRefusal::LINK : FileRefusal::FOLDER).message();
        } else {
            _error = std::generic_category().message(error);
        }
        return;
    }
    // The lock's content is rewritten while it is held: a second name of a file elsewhere (a
    // hard link) or anything but a regular file is never taken for the lock.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        _error = std::generic_category().message(errno);
        ::close(descriptor);
        return;
    }
    if (!S_ISREG(status.st_mode) || status.st_nlink > 1) {
        ::close(descriptor);
        _state = State::REFUSED;
        _error = make_error_code(S_ISREG(status.st_mode) ? FileRefusal::OTHER_NAMES
                                                         : refusal_of(status.st_mode))
                     .message();
        return;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        _state = error == EWOULDBLOCK ? State::HELD_ELSEWHERE : State::UNAVAILABLE;
        _error = std::generic_category().message(error);
        return;
    }
    _handle = descriptor;
    _state = State::HELD;
}

FileLock::~FileLock() {
    if (_handle >= 0) {
        ::close(static_cast<int>(_handle));
    }
}

}  // namespace vireth::platform

namespace vireth::platform {

std::string FileLock::read_content() const {
    std::string content;
    if (_handle < 0) {
        return content;
    }
    char buffer[LOCK_CONTENT_LIMIT];
    const ssize_t count = ::pread(static_cast<int>(_handle), buffer, sizeof buffer, 0);
    if (count > 0) {
        content.assign(buffer, static_cast<std::size_t>(count));
    }
    return content;
}

// Does nothing without the lock. The file is emptied first so that a shorter text leaves no tail:
// "ok" written over "running" would otherwise read back as "oknning".
void FileLock::replace_content(std::string_view text) {
    if (_handle < 0 || ::ftruncate(static_cast<int>(_handle), 0) != 0) {
        return;
    }
    [[maybe_unused]] const ssize_t written =
        ::pwrite(static_cast<int>(_handle), text.data(), text.size(), 0);
}

}  // namespace vireth::platform
