#pragma once
// Installs the game client into the base directory: download the client archive, unpack it
// into a staging folder, verify main.exe there, move it into the game folder together with the
// record of its files (client_record.h), delete the archive. A client that fails any step never
// reaches the game folder, which then stays as it was. Room for the archive and the client it
// unpacks to is checked before the first byte; an archive that arrived but could not be
// unpacked for lack of room is kept for the next install (keep_downloaded_archive).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/client/client_files.h"
#include "engine/core/outcome.h"
#include "engine/core/stop_token.h"
#include "engine/release/release_manifest.h"
#include "engine/transfer/downloader.h"

namespace vireth::client_setup {

// The status line while the unpacked client is moved into the game folder.
inline constexpr const char* CLIENT_PLACING_STATUS = "Moving game client into place...";

// How the client's download retries, and what it says while it waits to try again and while
// it moves the client into place.
struct ClientDownloadOptions {
    int attempts = 1;
    // Further addresses of the archive, tried in turn when a try fails at one; the record
    // still names the URL.
    std::vector<std::string> mirrors;
    int connections = 1;  // at once, for a large archive (DownloadRequest::connections)
    std::function<void(const std::string& status_text)> status;
    // Set: the archive is taken from this file; the URL still names it in the record.
    std::filesystem::path local_file;
    // Set: the client is this signed release's. The digest asked for is then the release's,
    // an archive without it is named as not matching the release, and the record keeps each
    // file's SHA-256 and the release number.
    const ReleaseManifest* release = nullptr;
};

using vireth::CLIENT_ARCHIVE_NAME;
using vireth::GAME_EXECUTABLE_NAME;

Outcome install_client(const std::string& url, const std::filesystem::path& base_dir,
                       const ProgressCallback& download_progress = {},
                       const ProgressCallback& extract_progress = {},
                       std::string_view expected_sha256 = {}, StopToken stop = {},
                       const ClientDownloadOptions& options = {});

Outcome download_client(const std::string& url, const std::filesystem::path& base_dir,
                        const ProgressCallback& progress_callback = {},
                        std::string_view expected_sha256 = {}, StopToken stop = {},
                        const ClientDownloadOptions& options = {});

// Unpacks the archive into the staging folder's incoming client (see client_files.h), replacing
// whatever an earlier attempt left there. A failure for lack of room carries its "Not enough
// disk space: ..." as the outcome's reason.
Outcome extract_client(const std::filesystem::path& base_dir,
                       const ProgressCallback& progress_callback = {}, StopToken stop = {});

// True when an entry named main.exe exists directly in `folder` (the base directory, or the
// staging folder's incoming client).
bool verify_client(const std::filesystem::path& folder);

// Moves the verified client from the staging folder into the base directory, all or nothing.
Outcome place_client_files(const std::filesystem::path& base_dir);

// The staging folder below the base directory and the unpacked client in it.
std::filesystem::path staging_folder(const std::filesystem::path& base_dir);
std::filesystem::path incoming_client(const std::filesystem::path& base_dir);

// True when the archive is gone afterwards, whether deleted now or never there.
bool cleanup_client_zip(const std::filesystem::path& base_dir);

}  // namespace vireth::client_setup
