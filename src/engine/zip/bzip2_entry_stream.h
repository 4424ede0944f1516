/*
 * Holds one decompressor from construction to destruction and hands its output to the base class
 * through the private unpack override.
 */
#pragma once
// BZIP2 entries (method 12), unpacked with libbz2.

#include <bzlib.h>

#include "engine/zip/entry_stream_base.h"

namespace vireth {

class Bzip2EntryStream : public ZipEntryStream {
public:
    Bzip2EntryStream(const ZipEntry& entry, CompressedInput input);
    ~Bzip2EntryStream() override;

private:
    std::size_t unpack(std::uint8_t* buffer, std::size_t capacity) override;

    bz_stream _stream{};
    bool _ended = false;
};

}  // namespace vireth
