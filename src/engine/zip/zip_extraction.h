#pragma once
// Unpacking a whole ZIP archive below a folder, with the archive reader's safety checks, as the
// runtimes' archives and `vireth-engine extract` are unpacked.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/progress.h"
#include "engine/core/stop_token.h"

namespace vireth {

// Writes every entry of the archive below `target_dir`, never elsewhere, creating the folder
// when missing. Existing files are replaced.
bool extract_zip(const std::filesystem::path& zip_path, const std::filesystem::path& target_dir,
                 const ProgressCallback& progress_callback = {}, StopToken stop = {});

// True when the archive opens and every entry passes its CRC-32 test.
bool verify_zip(const std::filesystem::path& zip_path);

// The entry names in archive order; empty on any failure.
std::vector<std::string> get_zip_contents(const std::filesystem::path& zip_path);

}  // namespace vireth
