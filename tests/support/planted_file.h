#pragma once
// What someone who can write the game folder leaves where one of the installer's own files
// belongs: a link or a second name (hard link) of a file elsewhere, a FIFO, a device, a folder,
// or a file far larger than any true one.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include "support/temp_dir.h"

namespace vireth::test_support {

enum class Planted { LINK, DANGLING_LINK, HARD_LINK, FIFO, DEVICE, FOLDER, OVERSIZED };

inline const char* planted_name(Planted kind) {
    switch (kind) {
        case Planted::LINK:
            return "Link";
        case Planted::DANGLING_LINK:
            return "DanglingLink";
        case Planted::HARD_LINK:
            return "HardLink";
        case Planted::FIFO:
            return "Fifo";
        case Planted::DEVICE:
            return "Device";
        case Planted::FOLDER:
            return "Folder";
        case Planted::OVERSIZED:
            return "Oversized";
    }
    return "?";
}

// Plants `kind` at `path`. The links name `outside`, a file of the test's outside the game folder
// whose bytes it compares afterwards; OVERSIZED is a sparse file of `oversize` bytes. Empty when
// planted; otherwise why this system cannot plant it, for GTEST_SKIP.
inline std::string plant(Planted kind, const std::filesystem::path& path,
                         const std::filesystem::path& outside, std::uintmax_t oversize = 0) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    switch (kind) {
        case Planted::LINK:
            std::filesystem::create_symlink(outside, path, error);
            break;
        case Planted::DANGLING_LINK:
            std::filesystem::create_symlink(outside.parent_path() / "nothing here", path, error);
            break;
        case Planted::HARD_LINK:
            std::filesystem::create_hard_link(outside, path, error);
            break;
        case Planted::FIFO:
        case Planted::DEVICE:
#ifdef _WIN32
            return "Windows has no FIFOs or devices in its folders";
#else
            // A device needs rights ordinary users lack; /dev/zero's numbers, read without end.
            if (kind == Planted::FIFO ? ::mkfifo(path.c_str(), 0600) != 0
                                      : ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) {
                error = std::error_code(errno, std::generic_category());
            }
#endif
            break;
        case Planted::FOLDER:
            std::filesystem::create_directory(path, error);
            break;
        case Planted::OVERSIZED:
            write_file(path, "{");
            std::filesystem::resize_file(path, oversize, error);
            break;
    }
    return error ? std::string("this system cannot make one here: ") + error.message()
                 : std::string();
}

}  // namespace vireth::test_support
