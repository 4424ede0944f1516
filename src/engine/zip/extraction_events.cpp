/*
 * Logs the start and the end of an extraction as info records, with each path turned into UTF-8
 * text first, since a native path holds wide characters on Windows.
 */
#include "engine/zip/extraction_events.h"

#include "engine/core/logger.h"
#include "engine/core/utf8.h"

namespace vireth {

void log_extraction_start(const std::filesystem::path& zip_path,
                          const std::filesystem::path& target_dir) {
    get_logger()->info("Extracting: {}", path_to_utf8(zip_path));
    get_logger()->info("Target: {}", path_to_utf8(target_dir));
}

void log_extraction_complete(const std::filesystem::path& zip_path, std::int64_t file_count) {
    get_logger()->info("Extraction complete: {} ({} files)", path_to_utf8(zip_path), file_count);
}

}  // namespace vireth
