#pragma once
// Real file-system faults for tests: a folder the process may not write to, and a tiny
// tmpfs that fills up.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vireth::test_support {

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

private:
    std::filesystem::path _folder;
    bool _was_root = false;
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

}  // namespace vireth::test_support
