/*
 * Unpacks one raw Deflate entry with zlib, a bufferful at a time. Each unpack call continues where
 * _stream stopped, fetches a new compressed piece only when the last is used up, and returns once
 * inflate has written something. The end of the stream sets _ended, after which calls return 0.
 */
#include "engine/zip/deflate_entry_stream.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>

#include <fmt/format.h>

namespace vireth {

DeflateEntryStream::DeflateEntryStream(const ZipEntry& entry, CompressedInput input)
    : ZipEntryStream(entry, std::move(input)) {
    // Negative window bits: a raw stream, without the zlib header and trailer that ZIP
    // entries do not have.
    if (inflateInit2(&_stream, -MAX_WBITS) != Z_OK) {
        throw std::bad_alloc();
    }
}

DeflateEntryStream::~DeflateEntryStream() {
    inflateEnd(&_stream);
}

std::size_t DeflateEntryStream::unpack(std::uint8_t* buffer, std::size_t capacity) {
    if (_ended) {
        return 0;
    }
    const auto space = static_cast<uInt>(std::min<std::size_t>(capacity, UINT_MAX));
    _stream.next_out = buffer;
    _stream.avail_out = space;
    while (_stream.avail_out == space) {
        if (_stream.avail_in == 0 && !input().at_end()) {
            const auto [piece, length] = input().next_piece();
            _stream.next_in = const_cast<Bytef*>(piece);
            _stream.avail_in = static_cast<uInt>(length);
        }
        const int result = inflate(&_stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            _ended = true;
            break;
        }
        if (result == Z_MEM_ERROR) {
            throw std::bad_alloc();
        }
        // Z_BUF_ERROR only means that inflate could make no progress with what it had; the loop
        // then fetches more input, or finds below that none is left.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            const std::string detail =
                _stream.msg ? _stream.msg : fmt::format("zlib code {}", result);
            fail_damaged(fmt::format("holds damaged Deflate data ({})", detail));
        }
        if (_stream.avail_out == space && _stream.avail_in == 0 && input().at_end()) {
            fail_damaged("ends before its Deflate stream does");
        }
    }
    // With a space of 4096 and 1000 bytes still free, this call wrote 3096.
    return space - _stream.avail_out;
}

}  // namespace vireth
