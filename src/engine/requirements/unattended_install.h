#pragma once
// The install of a computer without anyone in front of it: an administrator's deployment to a
// room of PCs. Every requirement is checked, what is missing and can be installed is, in the
// window's order, and the checks run again to say whether the game is ready. Nothing asks.

#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/installer_settings.h"
#include "engine/core/stop_token.h"

namespace vireth {

// Says one line of the run's progress: each check's result, each step and how it ended, the
// percentage of each download or unpacking in steps of ten, and the end.
using UnattendedLine = std::function<void(const std::string& line)>;

// True when every requirement is met at the end. Each line goes to `say` and to the log.
bool install_unattended(const std::filesystem::path& base_dir, const InstallerSettings& settings,
                        const UnattendedLine& say, StopToken stop = {});

}  // namespace vireth
