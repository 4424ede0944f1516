// NewFile on POSIX systems: open(2) with O_EXCL, which also refuses a dangling link.

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"

namespace vireth::platform {

namespace {

// Takes the error code by value, so errno is read before building the exception can change it.
[[noreturn]] void fail(const char* action, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(action, path,
                                            std::error_code(error, std::generic_category()));
}

}  // namespace

NewFile::NewFile(const std::filesystem::path& path) : _path(path), _handle(-1) {
    // The umask narrows mode 0666, and O_CLOEXEC keeps the descriptor out of programs started
    // through exec.
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0) {
        fail("cannot create file", path, errno);
    }
    _handle = descriptor;
}

NewFile::~NewFile() {
    if (_handle >= 0) {
        ::close(static_cast<int>(_handle));
    }
}

void NewFile::write(const char* data, std::size_t size) {
    // The system may take fewer bytes than asked: if 4 of 10 are written, the next pass starts at
    // data + 4 with size 6.
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(_handle), data, size);
        if (written < 0) {
            // A signal arrived before any byte was written, so the same call is repeated
            // unchanged.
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
    // Cleared first, so that after a throw below the destructor cannot close a number already
    // reused for another file.
    _handle = -1;
    // Some file systems (NFS, full quotas) report a failed write only here.
    if (::close(descriptor) != 0 && errno != EINTR) {
        fail("cannot close file", _path, errno);
    }
}

}  // namespace vireth::platform
