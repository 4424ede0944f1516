#pragma once
// The log's wording of an archive's extraction: where from, where to, how many files.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vireth {

void log_extraction_start(const std::filesystem::path& zip_path,
                          const std::filesystem::path& target_dir);
void log_extraction_complete(const std::filesystem::path& zip_path, std::int64_t file_count);

}  // namespace vireth
