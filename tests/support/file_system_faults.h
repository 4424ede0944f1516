#pragma once
// Real file-system faults for tests: a folder the process may not write to, a file it may not
// read, and a tiny tmpfs that fills up.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vireth::test_support {

#ifdef _WIN32

// Windows keeps a folder from being written through its access control list alone (it ignores a
// folder's read-only attribute), and Wine, which these tests run under, enforces no such list.
// A test skips with unavailable_reason(); constructing one anyway fails the test loudly rather
// than letting it check nothing.
class WithoutWriteAccess {
public:
    explicit WithoutWriteAccess(const std::filesystem::path&) {
        throw std::logic_error(unavailable_reason());
    }
    static std::string unavailable_reason() {
        return "no folder can be closed to writing here: Windows ignores a folder's read-only "
               "attribute and Wine enforces no access control lists";
    }
};

// While alive, `file` cannot be opened: another handle holds it without sharing it, as a
// program that keeps the file open for itself does.
class UnreadableFile {
public:
    explicit UnreadableFile(const std::filesystem::path& file)
        : _handle(::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (_handle == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot hold " + file.string());
        }
    }
    ~UnreadableFile() { ::CloseHandle(_handle); }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    static std::string unavailable_reason() { return {}; }

private:
    HANDLE _handle;
};

// Windows has no tmpfs: mounted() is false and error() says so, and the tests skip.
class SmallTmpfs {
public:
    SmallTmpfs(const std::filesystem::path& folder, std::size_t) {
        std::filesystem::create_directories(folder);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return false; }
    const std::string& error() const { return _error; }

private:
    std::string _error = "Windows has no tmpfs";
};

#else

// While alive, the process cannot create anything in `folder`. Root ignores permission bits,
// so a root test process instead acts as the unprivileged user "nobody" (uid 65534) for the
// time being; everyone else gets the folder made read-only.
class WithoutWriteAccess {
public:
    explicit WithoutWriteAccess(const std::filesystem::path& folder) : _folder(folder) {
        if (::geteuid() == 0) {
            _was_root = ::seteuid(65534) == 0;
        } else {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        }
    }
    ~WithoutWriteAccess() {
        if (_was_root) {
            [[maybe_unused]] const int restored = ::seteuid(0);
        } else {
            std::error_code ignored;
            std::filesystem::permissions(_folder, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    WithoutWriteAccess(const WithoutWriteAccess&) = delete;
    WithoutWriteAccess& operator=(const WithoutWriteAccess&) = delete;

    // Why no folder can be closed to writing on this system; empty where one can.
    static std::string unavailable_reason() { return {}; }

private:
    std::filesystem::path _folder;
    bool _was_root = false;
};

// While alive, the process cannot read `file`: it has no permission bits left. Root reads every
// file whatever its bits: check unavailable_reason() and skip.
class UnreadableFile {
public:
    explicit UnreadableFile(const std::filesystem::path& file) : _file(file) {
        std::filesystem::permissions(file, std::filesystem::perms::none);
    }
    ~UnreadableFile() {
        std::error_code ignored;
        std::filesystem::permissions(
            _file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            ignored);
    }
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    static std::string unavailable_reason() {
        return ::geteuid() == 0 ? "root reads every file" : "";
    }

private:
    std::filesystem::path _file;
};

// A tmpfs of `size_bytes` mounted at `folder` (created when missing) while alive. Mounting
// needs privileges a test may not have: check mounted() and skip with error() otherwise.
class SmallTmpfs {
public:
    SmallTmpfs(const std::filesystem::path& folder, std::size_t size_bytes) : _folder(folder) {
        std::filesystem::create_directories(folder);
        const std::string options = "size=" + std::to_string(size_bytes);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) {
            _mounted = true;
        } else {
            _error = std::strerror(errno);
        }
    }
    ~SmallTmpfs() {
        if (_mounted) {
            ::umount2(_folder.c_str(), MNT_DETACH);
        }
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return _mounted; }
    const std::string& error() const { return _error; }

private:
    std::filesystem::path _folder;
    bool _mounted = false;
    std::string _error;
};

#endif

}  // namespace vireth::test_support
