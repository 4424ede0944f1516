#pragma once
// Deflate entries (method 8), unpacked with zlib's raw inflate.

#include <zlib.h>

#include "engine/zip/entry_stream_base.h"

namespace vireth {

class DeflateEntryStream : public ZipEntryStream {
public:
    DeflateEntryStream(const ZipEntry& entry, CompressedInput input);
    ~DeflateEntryStream() override;

private:
    std::size_t unpack(std::uint8_t* buffer, std::size_t capacity) override;

    z_stream _stream{};
    bool _ended = false;
};

}  // namespace vireth
