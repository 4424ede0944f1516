#pragma once
// The one way to install a requirement: a runtime (download, extract, run its batch file) or the
// game client (download, unpack into the staging folder, move into the game folder; for a
// client installed with a record, fetch only the files that are missing or changed), each
// reporting its stages through the same InstallReport.

#include <filesystem>
#include <string>

#include "engine/core/installer_settings.h"
#include "engine/core/outcome.h"
#include "engine/core/stop_token.h"
#include "engine/release/release_manifest.h"
#include "engine/requirements/requirements.h"
#include "engine/transfer/install_report.h"

namespace vireth {

// Installs `requirement` as the settings describe it. A requirement the
// installer cannot put in place (the architecture) fails at once. Never throws.
Outcome install_requirement(Requirement requirement, const std::filesystem::path& base_dir,
                            const InstallerSettings& settings, const InstallReport& report = {},
                            StopToken stop = {});

// The archive `archive_name` in the source folder `folder` (a relative one below `base_dir`)
// when the folder holds it; empty, after an INFO line saying it is downloaded instead,
// otherwise.
std::filesystem::path archive_in_source_folder(const std::filesystem::path& folder,
                                               const std::filesystem::path& base_dir,
                                               const char* archive_name);

// The client's install with its two stages told through `report`: the download, then the
// unpacking, which begins with its first progress report.
// With `release` (the signed release, its archive's digest in `source`), the record keeps the
// release's digests and number.
Outcome install_client_reporting(const ClientSource& source, const std::filesystem::path& base_dir,
                                 const InstallReport& report = {}, StopToken stop = {},
                                 const ReleaseManifest* release = nullptr);

// The client installed in `base_dir` with a record, made whole and current: every file is read
// for its CRC-32, and the files missing or damaged and those the server's new client changed
// are fetched, told through `report` as an install's stages (reading and fetching as
// downloads, unpacking as the extraction).
Outcome update_client_reporting(const ClientSource& source, const std::filesystem::path& base_dir,
                                const InstallReport& report = {}, StopToken stop = {},
                                const ReleaseManifest* release = nullptr);

}  // namespace vireth
