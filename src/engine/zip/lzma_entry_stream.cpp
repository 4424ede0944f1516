/*
 * Unpacks one LZMA entry, a buffer at a time. The constructor takes the entry's own header off the
 * compressed input and sets liblzma up as a raw decoder from it; unpack then feeds the rest of
 * that input through the decoder. Between calls _stream holds the decoder's state and the unread
 * rest of the current piece, and _ended records that liblzma has reported the end. Damage in the
 * entry is reported through fail_damaged, while a lack of memory becomes std::bad_alloc.
 */
#include "engine/zip/lzma_entry_stream.h"

#include <new>
#include <stdexcept>

#include <fmt/format.h>

namespace vireth {

namespace {

// The ZIP LZMA header: major and minor version of the encoder, then the length of the
// properties (little-endian), then the properties of a raw LZMA1 stream.
constexpr std::size_t LZMA_HEADER_SIZE = 4;
constexpr std::size_t LZMA_PROPERTIES_SIZE = 5;

}  // namespace

LzmaEntryStream::LzmaEntryStream(const ZipEntry& entry, CompressedInput input)
    : ZipEntryStream(entry, std::move(input)) {
    start_decoder();
}

LzmaEntryStream::~LzmaEntryStream() {
    lzma_end(&_stream);
}

// Takes 4 + 5 bytes off the input, which leaves it at the first byte of the LZMA stream, where
// unpack carries on. It has to run once, before the first unpack.
void LzmaEntryStream::start_decoder() {
    std::uint8_t header[LZMA_HEADER_SIZE];
    read_header_exactly(header, sizeof header);
    const std::size_t properties_size = header[2] | (header[3] << 8);
    if (properties_size != LZMA_PROPERTIES_SIZE) {
        fail_damaged(fmt::format("has LZMA properties of {} bytes", properties_size));
    }
    std::uint8_t properties[LZMA_PROPERTIES_SIZE];
    read_header_exactly(properties, sizeof properties);
    unsigned int literal_bits = properties[0];
    // The byte packs three settings as (pb * 5 + lp) * 9 + lc, so 224 is the largest valid value.
    // For example, 93 gives lc 3, then 93 / 9 = 10, which gives lp 0 and pb 2.
    if (literal_bits >= 9 * 5 * 5) {
        fail_damaged("has invalid LZMA properties");
    }
    _options.lc = literal_bits % 9;
    literal_bits /= 9;
    _options.lp = literal_bits % 5;
    _options.pb = literal_bits / 5;
    _options.dict_size = static_cast<std::uint32_t>(properties[1]) |
                         static_cast<std::uint32_t>(properties[2]) << 8 |
                         static_cast<std::uint32_t>(properties[3]) << 16 |
                         static_cast<std::uint32_t>(properties[4]) << 24;
    if (_options.dict_size > MAX_LZMA_DICTIONARY_SIZE) {
        fail_damaged(
            fmt::format("asks for an LZMA dictionary of {} bytes, more than the {} allowed",
                        _options.dict_size, MAX_LZMA_DICTIONARY_SIZE));
    }
    // A larger window still reaches back as far as the stream asks, so raising a small size, even
    // 0, to liblzma's minimum does not change the output.
    if (_options.dict_size < LZMA_DICT_SIZE_MIN) {
        _options.dict_size = LZMA_DICT_SIZE_MIN;
    }
    // The size is known from the directory; the end marker (general-purpose bit 1) may or may
    // not follow it, and LZMA1EXT accepts both. Knowing the size, the decoder never produces
    // more than it.
    _options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    _options.ext_size_low = static_cast<std::uint32_t>(entry().size);
    _options.ext_size_high = static_cast<std::uint32_t>(entry().size >> 32);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &_options}, {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_ret result = lzma_raw_decoder(&_stream, filters);
    if (result == LZMA_MEM_ERROR) {
        throw std::bad_alloc();
    }
    if (result != LZMA_OK) {
        throw std::runtime_error(
            fmt::format("LZMA decoder could not start for {} (liblzma code {})", entry().name,
                        static_cast<int>(result)));
    }
}

// Returns as soon as liblzma has produced something, so the count may be below capacity. With room
// in the buffer, 0 means that the stream has ended.
std::size_t LzmaEntryStream::unpack(std::uint8_t* buffer, std::size_t capacity) {
    if (_ended) {
        return 0;
    }
    _stream.next_out = buffer;
    _stream.avail_out = capacity;
    while (_stream.avail_out == capacity) {
        // A new piece is taken once the last is used up, since replacing next_in sooner would lose
        // its unread bytes.
        if (_stream.avail_in == 0 && !input().at_end()) {
            const auto [piece, length] = input().next_piece();
            _stream.next_in = piece;
            _stream.avail_in = length;
        }
        // LZMA_FINISH tells liblzma that no input follows what it already has; at_end is asked
        // after next_piece, so the last piece counts.
        const lzma_ret result = lzma_code(&_stream, input().at_end() ? LZMA_FINISH : LZMA_RUN);
        if (result == LZMA_STREAM_END) {
            // This call may have written bytes as well; they are returned now, and the next call
            // returns 0.
            _ended = true;
            break;
        }
        if (result == LZMA_MEM_ERROR || result == LZMA_MEMLIMIT_ERROR) {
            throw std::bad_alloc();
        }
        if (result != LZMA_OK) {
            fail_damaged(
                fmt::format("holds damaged LZMA data (liblzma code {})", static_cast<int>(result)));
        }
        // liblzma can answer LZMA_OK to a call that got nowhere, so a stream cut short is
        // recognised here, by no output, no input left and none to come.
        if (_stream.avail_out == capacity && _stream.avail_in == 0 && input().at_end()) {
            fail_damaged("ends before its LZMA stream does");
        }
    }
    return capacity - _stream.avail_out;
}

void LzmaEntryStream::read_header_exactly(std::uint8_t* buffer, std::size_t count) {
    if (input().read(buffer, count) != count) {
        fail_damaged("ends inside its LZMA header");
    }
}

}  // namespace vireth
