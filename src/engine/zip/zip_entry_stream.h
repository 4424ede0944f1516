#pragma once
// The contents of one archive entry, unpacked from its compressed bytes. Worker threads read
// these bytes straight from the archive file at their offsets, so one parsed directory serves
// every thread. Whatever the method, an entry may not unpack to more than the size the
// directory declares: the first byte past it fails the entry before it reaches the disk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/zip/entry_stream_base.h"
#include "engine/zip/zip_directory.h"
#include "platform/platform.h"

namespace vireth {

// Opens the entry for reading by its compression method. Throws std::runtime_error for an
// encrypted entry or a method this installer does not unpack. Safe to call from several
// threads at once, each with a buffer of its own.
std::unique_ptr<ZipEntryStream> open_zip_entry(platform::ReadOnlyFile& archive,
                                               const ZipEntry& entry,
                                               std::vector<std::uint8_t>& input_buffer);

}  // namespace vireth
