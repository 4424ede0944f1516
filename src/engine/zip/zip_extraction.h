#pragma once
// Unpacking a whole ZIP archive below a folder, with the archive reader's safety checks, as the
// runtimes' archives and `vireth-engine extract` are unpacked.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/progress.h"
#include "engine/core/stop_token.h"
#include "engine/zip/zip_directory.h"

namespace vireth {

// Writes every entry of the archive below `target_dir`, never elsewhere, creating the folder
// when missing. Existing files are replaced.
bool extract_zip(const std::filesystem::path& zip_path, const std::filesystem::path& target_dir,
                 const ProgressCallback& progress_callback = {}, StopToken stop = {});

// How an extraction ended, for a caller that tells the player why and decides what to keep.
struct ExtractionResult {
    bool success = false;
    // Set when the disk lacked room for what the archive unpacks to ("Not enough disk space:
    // ..."), found before the first entry or when the disk filled: the archive itself may be
    // sound, and worth keeping for when there is room.
    std::string space_shortage;
};

// extract_zip, saying whether a failure was for lack of room.
ExtractionResult extract_archive(const std::filesystem::path& zip_path,
                                 const std::filesystem::path& target_dir,
                                 const ProgressCallback& progress_callback = {},
                                 StopToken stop = {});

// True when the archive opens and every entry passes its CRC-32 test.
bool verify_zip(const std::filesystem::path& zip_path);

// The entry names in archive order; empty on any failure.
std::vector<std::string> get_zip_contents(const std::filesystem::path& zip_path);

// When `entries` do not fit into `folder`'s disk: how much they need and how much is free, as
// "1.2 GB needed in D:\Vireth, 800.0 MB free"; empty when they fit. Checked before the first
// byte is unpacked, so that a full disk is named as such, not found half way.
std::string room_shortage(const std::vector<const ZipEntry*>& entries,
                          const std::filesystem::path& folder);

}  // namespace vireth
