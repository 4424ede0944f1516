#pragma once
// LZMA entries (method 14), decoded with liblzma: the entry starts with a small header of its
// own (the encoder's version and the properties of a raw LZMA1 stream), then the stream.

#include <cstdint>

#include <lzma.h>

#include "engine/zip/entry_stream_base.h"

namespace vireth {

// The largest dictionary an entry may ask for. liblzma allocates the dictionary the header
// names before decoding a byte, so a damaged or hostile header could otherwise claim up to
// 4 GiB of memory; 7-Zip's strongest usual setting asks for 64 MiB.
inline constexpr std::uint32_t MAX_LZMA_DICTIONARY_SIZE = 256u << 20;

class LzmaEntryStream : public ZipEntryStream {
public:
    LzmaEntryStream(const ZipEntry& entry, CompressedInput input);
    ~LzmaEntryStream() override;

private:
    std::size_t unpack(std::uint8_t* buffer, std::size_t capacity) override;
    void read_header_exactly(std::uint8_t* buffer, std::size_t count);
    void start_decoder();

    lzma_stream _stream = LZMA_STREAM_INIT;
    lzma_options_lzma _options{};
    bool _ended = false;
};

}  // namespace vireth
