/*
 * Turns one directory entry into a stream of its unpacked bytes. open_zip_entry turns away
 * encrypted entries, wraps the entry's compressed bytes in a CompressedInput and moves that into
 * the stream class for the entry's method. A stored entry needs no decoder, so its small stream
 * class sits here, while the other methods bring theirs from their own headers.
 */
#include "engine/zip/zip_entry_stream.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>
#include <zlib.h>

#include "engine/zip/bzip2_entry_stream.h"
#include "engine/zip/deflate_entry_stream.h"
#include "engine/zip/extraction_failure.h"
#include "engine/zip/lzma_entry_stream.h"

namespace vireth {

namespace {

class StoredEntryStream : public ZipEntryStream {
public:
    StoredEntryStream(const ZipEntry& entry, CompressedInput input)
        : ZipEntryStream(entry, std::move(input)) {}

private:
    // Stored bytes already are the contents, so the count read from the input is passed on as the
    // count unpacked.
    std::size_t unpack(std::uint8_t* buffer, std::size_t capacity) override {
        return input().read(buffer, capacity);
    }
};

}  // namespace

std::unique_ptr<ZipEntryStream> open_zip_entry(platform::ReadOnlyFile& archive,
                                               const ZipEntry& entry,
                                               std::vector<std::uint8_t>& input_buffer) {
    // Tested before the method, so an encrypted entry is reported as encrypted even if its method
    // is also one the switch would refuse.
    if (entry.is_encrypted()) {
        throw std::runtime_error(fmt::format("Entry '{}' is encrypted", entry.name));
    }
    CompressedInput input(archive, entry, input_buffer);
    switch (entry.method) {
        case METHOD_STORED:
            return std::make_unique<StoredEntryStream>(entry, std::move(input));
        case METHOD_DEFLATE:
            return std::make_unique<DeflateEntryStream>(entry, std::move(input));
        case METHOD_BZIP2:
            return std::make_unique<Bzip2EntryStream>(entry, std::move(input));
        case METHOD_LZMA:
            return std::make_unique<LzmaEntryStream>(entry, std::move(input));
        default:
            throw std::runtime_error(fmt::format(
                "Entry '{}' uses compression method {}, which the installer does not unpack",
                entry.name, entry.method));
    }
}

}  // namespace vireth
