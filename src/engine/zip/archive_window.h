#pragma once
// Reading the small records of an archive (its directory, the local headers) through one
// window of the file: thousands of records come from one system call instead of one each.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/zip/archive_bytes.h"

namespace vireth {

class ArchiveWindow {
public:
    explicit ArchiveWindow(ArchiveBytes& file);

    // The `length` bytes at `offset`, valid until the next call; nullptr when the file ends
    // before them. Records read in the order they lie in the file are read ahead of need.
    const std::uint8_t* bytes(std::uint64_t offset, std::size_t length);

private:
    ArchiveBytes& _file;
    std::vector<std::uint8_t> _window;
    std::uint64_t _start = 0;
    std::size_t _length = 0;
};

}  // namespace vireth
