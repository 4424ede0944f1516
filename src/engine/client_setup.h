#pragma once
// Installs the game client into the base directory: download the client archive, extract it
// there, verify main.exe, delete the archive.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/downloader.h"
#include "engine/outcome.h"
#include "engine/stop_token.h"

namespace vireth::client_setup {

inline constexpr const char* CLIENT_ARCHIVE_NAME = "virethclient.zip";
inline constexpr const char* GAME_EXECUTABLE_NAME = "main.exe";

Outcome install_client(const std::string& url, const std::filesystem::path& base_dir,
                       const ProgressCallback& download_progress = {},
                       const ProgressCallback& extract_progress = {},
                       std::string_view expected_sha256 = {}, StopToken stop = {});

Outcome download_client(const std::string& url, const std::filesystem::path& base_dir,
                        const ProgressCallback& progress_callback = {},
                        std::string_view expected_sha256 = {}, StopToken stop = {});

Outcome extract_client(const std::filesystem::path& base_dir,
                       const ProgressCallback& progress_callback = {}, StopToken stop = {});

// True when an entry named main.exe exists directly in the base directory.
bool verify_client(const std::filesystem::path& base_dir);

// True when the archive is gone afterwards, whether deleted now or never there.
bool cleanup_client_zip(const std::filesystem::path& base_dir);

}  // namespace vireth::client_setup
