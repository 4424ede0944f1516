#pragma once
// Removes the installer's own temporary files from the base directory, and nothing else: the
// three downloaded archives, the two runtime folders and the client's staging folder. Every
// call may be repeated.

#include <chrono>
#include <filesystem>
#include <vector>

#include "engine/client/client_placement.h"
#include "engine/runtime/runtime_components.h"

namespace vireth::cleanup {

// A runtime's archive and folder; left in place while its batch file still runs.
void cleanup_runtime(const std::filesystem::path& base_dir, const RuntimeSource& source,
                     const RuntimeComponent& component);
void cleanup_vcredist(const std::filesystem::path& base_dir, const InstallerSettings& settings);
void cleanup_directx(const std::filesystem::path& base_dir, const InstallerSettings& settings);
// The archives' cleanup also takes the part of a download kept beside the archive, unless it may
// still be continued: a record says it came from the archive's configured address (any address
// where none is given), and it is less than 7 days old.
void cleanup_client_zip(const std::filesystem::path& base_dir);
void cleanup_client_zip(const std::filesystem::path& base_dir, const ClientSource& source);
// The folder the client archive is unpacked into before it is moved into place; a move into the
// game folder that a crash interrupted is finished or undone first.
void cleanup_client_staging(const std::filesystem::path& base_dir);
// Finishes or undoes a move of the client into the game folder that a crash interrupted; for
// the start of every run, before anything looks at the game folder.
PlacementRecovery recover_interrupted_placement(const std::filesystem::path& base_dir);
// How long closing waits for a runtime's batch file that a stop left running before it leaves
// that runtime's folder and archive for a later cleanup.
inline constexpr std::chrono::milliseconds INSTALLER_GRACE{3000};

void full_cleanup(const std::filesystem::path& base_dir, const InstallerSettings& settings,
                  std::chrono::milliseconds installer_grace = INSTALLER_GRACE);

// The targets that exist now, in the order they are removed.
std::vector<std::filesystem::path> get_cleanup_targets(const std::filesystem::path& base_dir,
                                                       const InstallerSettings& settings);
bool has_temp_files(const std::filesystem::path& base_dir, const InstallerSettings& settings);

// The plain-name rule of the runtime folder names.
using vireth::is_plain_component;

}  // namespace vireth::cleanup
