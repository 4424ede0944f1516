#pragma once
// Where each entry's compressed bytes lie. The directory gives the offset of each entry's
// local header, which the bytes follow; an archive whose entries share or overlap these bytes
// is refused, since a few kilobytes whose directory names one compressed stream many times
// over would otherwise unpack to gigabytes.

#include "engine/zip/zip_directory.h"
#include "platform/platform.h"

namespace vireth {

// Sets every entry's data_offset from its local header. Throws ExtractionFailure
// (INVALID_ARCHIVE) when a local header is missing, when an entry's span (from its local
// header to the end of its compressed bytes) runs into the central directory, or when two
// spans meet. Failures to read the file are thrown as std::filesystem::filesystem_error.
void locate_entry_data(platform::ReadOnlyFile& file, ZipDirectory& directory);

}  // namespace vireth
