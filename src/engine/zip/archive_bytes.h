#pragma once
// The bytes of a ZIP archive, read at any offset: the archive's file on disk, or the tail of an
// archive that lies on a server, which holds its central directory and is all of it that a
// repair or an update reads before it knows which entries it needs.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace vireth {

class ArchiveBytes {
public:
    virtual ~ArchiveBytes() = default;

    // The archive's whole length.
    virtual std::uint64_t size() const = 0;

    // Up to `count` bytes at `offset`; fewer where the bytes held end (the end of the archive,
    // or the start of the tail held).
    virtual std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t count) = 0;
};

// An archive file on disk.
class ArchiveFileBytes final : public ArchiveBytes {
public:
    explicit ArchiveFileBytes(platform::ReadOnlyFile& file) : _file(file) {}

    std::uint64_t size() const override { return _file.size(); }
    std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t count) override {
        return _file.read_at(offset, buffer, count);
    }

private:
    platform::ReadOnlyFile& _file;
};

// The last bytes of an archive of `archive_length` bytes, from `start` on; nothing before it
// can be read.
class ArchiveTail final : public ArchiveBytes {
public:
    ArchiveTail(std::uint64_t archive_length, std::uint64_t start, std::string bytes)
        : _length(archive_length), _start(start), _bytes(std::move(bytes)) {}

    std::uint64_t start() const { return _start; }
    std::uint64_t size() const override { return _length; }
    std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t count) override;

private:
    std::uint64_t _length;
    std::uint64_t _start;
    std::string _bytes;
};

}  // namespace vireth
