#pragma once
// The log's wording of a download's start, end and failure.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vireth {

void log_download_start(std::string_view url, const std::filesystem::path& dest_path);
void log_download_complete(const std::filesystem::path& dest_path, std::int64_t file_size);
void log_download_error(std::string_view url, std::string_view error);

}  // namespace vireth
