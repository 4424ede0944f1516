#pragma once
// The zip wing as the rest of the installer sees it. ZIP archives: reading one (its directory, each
// entry's data and stream), unpacking it below a folder, and the checks of entry names and sums the
// other wings share. Everything else in this folder is the wing's own business; the wings above,
// the window and the tools include only what is gathered here.

#include "engine/zip/archive_bytes.h"
#include "engine/zip/extraction_failure.h"
#include "engine/zip/fast_crc32.h"
#include "engine/zip/zip_directory.h"
#include "engine/zip/zip_entry_data.h"
#include "engine/zip/zip_entry_path.h"
#include "engine/zip/zip_entry_stream.h"
#include "engine/zip/zip_extraction.h"
#include "engine/zip/zip_reader.h"
