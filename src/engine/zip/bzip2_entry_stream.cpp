/*
 * Unpacks one BZIP2 entry as a stream: unpack pulls a compressed piece from input() when libbz2
 * has used up the last one, and returns as soon as some output exists. _stream keeps the decoder's
 * place between calls, and _ended makes calls after the end return 0. Damaged or truncated data
 * goes to fail_damaged.
 */
#include "engine/zip/bzip2_entry_stream.h"

#include <algorithm>
#include <climits>
#include <new>

#include <fmt/format.h>

namespace vireth {

Bzip2EntryStream::Bzip2EntryStream(const ZipEntry& entry, CompressedInput input)
    : ZipEntryStream(entry, std::move(input)) {
    if (BZ2_bzDecompressInit(&_stream, 0, 0) != BZ_OK) {
        throw std::bad_alloc();
    }
}

Bzip2EntryStream::~Bzip2EntryStream() {
    BZ2_bzDecompressEnd(&_stream);
}

std::size_t Bzip2EntryStream::unpack(std::uint8_t* buffer, std::size_t capacity) {
    if (_ended) {
        return 0;
    }
    // avail_out is an unsigned int, so a larger capacity is filled only in part.
    const auto space = static_cast<unsigned int>(std::min<std::size_t>(capacity, UINT_MAX));
    _stream.next_out = reinterpret_cast<char*>(buffer);
    _stream.avail_out = space;
    while (_stream.avail_out == space) {
        if (_stream.avail_in == 0 && !input().at_end()) {
            const auto [piece, length] = input().next_piece();
            _stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(piece));
            _stream.avail_in = static_cast<unsigned int>(length);
        }
        const int result = BZ2_bzDecompress(&_stream);
        if (result == BZ_STREAM_END) {
            _ended = true;
            break;
        }
        if (result == BZ_MEM_ERROR) {
            throw std::bad_alloc();
        }
        if (result != BZ_OK) {
            fail_damaged(fmt::format("holds damaged BZIP2 data (libbz2 code {})", result));
        }
        // No output, no input left and no end of stream: without this check the loop would never
        // finish.
        if (_stream.avail_out == space && _stream.avail_in == 0 && input().at_end()) {
            fail_damaged("ends before its BZIP2 stream does");
        }
    }
    return space - _stream.avail_out;
}

}  // namespace vireth
