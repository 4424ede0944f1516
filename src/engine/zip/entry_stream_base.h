#pragma once
// What every decoder of an archive entry is built on: the entry's compressed bytes as they are
// read from the archive, and the stream that checks the unpacked bytes against the size and
// CRC-32 the directory declares. The decoders (deflate, bzip2, LZMA) derive from it;
// zip_entry_stream.h chooses one by the entry's method.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/zip/zip_directory.h"
#include "platform/platform.h"

namespace vireth {

// The compressed bytes of one entry, read from the archive a piece at a time into a buffer
// that its owner keeps from one entry to the next.
class CompressedInput {
public:
    CompressedInput(platform::ReadOnlyFile& archive, const ZipEntry& entry,
                    std::vector<std::uint8_t>& buffer);

    // The next piece of the compressed bytes; empty once they are all read.
    std::pair<const std::uint8_t*, std::size_t> next_piece();

    // Up to `capacity` compressed bytes straight into `destination`; 0 once all are read.
    std::size_t read(std::uint8_t* destination, std::size_t capacity);

    bool at_end() const { return _remaining == 0; }

private:
    std::size_t read_at_offset(std::uint8_t* destination, std::size_t count);

    platform::ReadOnlyFile& _archive;
    const ZipEntry& _entry;
    std::vector<std::uint8_t>& _buffer;
    std::uint64_t _offset;
    std::uint64_t _remaining;
};

class ZipEntryStream {
public:
    virtual ~ZipEntryStream() = default;
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;

    // Up to `capacity` bytes of the entry; 0 once it has ended with its declared size and
    // CRC-32. Throws ExtractionFailure (INVALID_ARCHIVE, naming the entry) when it does not.
    std::size_t read(char* buffer, std::size_t capacity);

protected:
    ZipEntryStream(const ZipEntry& entry, CompressedInput input);

    // Unpacks up to `capacity` bytes (at least one unless the entry has ended); 0 once the
    // compressed stream has ended.
    virtual std::size_t unpack(std::uint8_t* buffer, std::size_t capacity) = 0;

    CompressedInput& input() { return _input; }
    const ZipEntry& entry() const { return _entry; }

    // Throws the entry as damaged: "the entry '{name}' {what}".
    [[noreturn]] void fail_damaged(const std::string& what) const;

private:
    void check_end() const;

    const ZipEntry& _entry;
    CompressedInput _input;
    std::uint64_t _produced = 0;
    unsigned long _crc;
    bool _ended = false;
};

}  // namespace vireth
