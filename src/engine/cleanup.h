#pragma once
// Removes the installer's own temporary files from the base directory, and nothing else: the
// three downloaded archives and the two runtime folders. Every call may be repeated.

#include <filesystem>
#include <vector>

#include "engine/config_loader.h"

namespace vireth::cleanup {

void cleanup_vcredist(const std::filesystem::path& base_dir, const ConfigMap& config);
void cleanup_directx(const std::filesystem::path& base_dir, const ConfigMap& config);
void cleanup_client_zip(const std::filesystem::path& base_dir);
void full_cleanup(const std::filesystem::path& base_dir, const ConfigMap& config);

// The targets that exist now, in the order they are removed.
std::vector<std::filesystem::path> get_cleanup_targets(const std::filesystem::path& base_dir,
                                                       const ConfigMap& config);
bool has_temp_files(const std::filesystem::path& base_dir, const ConfigMap& config);

// Not empty, not "." or "..", and free of "/", "\" and ":".
bool is_plain_component(std::string_view name);

}  // namespace vireth::cleanup
