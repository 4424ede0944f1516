#pragma once
// The log's wording of a runtime installer's run and of each clean-up removal.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace vireth {

void log_installation_start(const std::filesystem::path& batch_path);
void log_installation_complete(const std::filesystem::path& batch_path, std::int64_t exit_code,
                               std::string_view output = {});
void log_cleanup(const std::filesystem::path& path, bool success);

}  // namespace vireth
