#include "engine/zip/entry_stream_base.h"

#include <algorithm>

#include <fmt/format.h>
#include <zlib.h>

#include "engine/zip/extraction_failure.h"

namespace vireth {

namespace {

// Compressed bytes come from the archive in pieces of this size: few system calls, and small
// enough to stay in the processor's cache while they are unpacked.
constexpr std::size_t INPUT_PIECE_SIZE = 128 * 1024;

}  // namespace

CompressedInput::CompressedInput(platform::ReadOnlyFile& archive, const ZipEntry& entry,
                                 std::vector<std::uint8_t>& buffer)
    : _archive(archive),
      _entry(entry),
      _buffer(buffer),
      _offset(entry.data_offset),
      _remaining(entry.compressed_size) {}

std::pair<const std::uint8_t*, std::size_t> CompressedInput::next_piece() {
    if (_buffer.empty()) {
        _buffer.resize(INPUT_PIECE_SIZE);
    }
    const std::size_t count = read(_buffer.data(), _buffer.size());
    return {_buffer.data(), count};
}

std::size_t CompressedInput::read(std::uint8_t* destination, std::size_t capacity) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, _remaining));
    if (count == 0) {
        return 0;
    }
    if (read_at_offset(destination, count) != count) {
        // The directory was checked against the file's size; it has shrunk since.
        throw_invalid_archive(fmt::format("the data of entry '{}' ends early", _entry.name));
    }
    _offset += count;
    _remaining -= count;
    return count;
}

std::size_t CompressedInput::read_at_offset(std::uint8_t* destination, std::size_t count) {
    try {
        return _archive.read_at(_offset, reinterpret_cast<char*>(destination), count);
    } catch (const std::filesystem::filesystem_error& error) {
        throw_file_error(error);
    }
}

ZipEntryStream::ZipEntryStream(const ZipEntry& entry, CompressedInput input)
    : _entry(entry), _input(std::move(input)), _crc(crc32(0L, Z_NULL, 0)) {}

std::size_t ZipEntryStream::read(char* buffer, std::size_t capacity) {
    if (_ended || capacity == 0) {
        return 0;
    }
    // Asking for one byte more than the declared size allows is enough to catch an entry that
    // unpacks to more, before any of that is written.
    const std::uint64_t allowed = _entry.size - _produced;
    const std::size_t wanted =
        allowed < capacity ? static_cast<std::size_t>(allowed) + 1 : capacity;
    auto* bytes = reinterpret_cast<std::uint8_t*>(buffer);
    const std::size_t count = unpack(bytes, wanted);
    if (count == 0) {
        _ended = true;
        check_end();
        return 0;
    }
    if (count > allowed) {
        fail_damaged(fmt::format("unpacks to more than its declared {} bytes", _entry.size));
    }
    _produced += count;
    _crc = crc32_z(_crc, bytes, count);
    return count;
}

void ZipEntryStream::check_end() const {
    if (_produced != _entry.size) {
        fail_damaged(
            fmt::format("unpacks to {} bytes, not its declared {}", _produced, _entry.size));
    }
    if (_crc != _entry.crc) {
        fail_damaged("fails its CRC-32 check");
    }
}

void ZipEntryStream::fail_damaged(const std::string& what) const {
    throw_invalid_archive(fmt::format("the entry '{}' {}", _entry.name, what));
}

}  // namespace vireth
