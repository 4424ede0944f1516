#pragma once
// Installs one runtime end to end: check its folder name, download its archive (with the
// configured digest), extract it into its folder, run its batch file, clean up after success.
// The install sequence, the cleanup's table and `vireth-engine install-runtime` share it.

#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/installer_settings.h"
#include "engine/core/outcome.h"
#include "engine/core/stop_token.h"
#include "engine/runtime/runtime_components.h"
#include "engine/transfer/install_report.h"

namespace vireth {

// The outcome's error is the component's fixed message of the failed stage, the installer's
// own message, or, for a folder name that breaks the plain-name rule, a message naming the key
// (checked before anything is downloaded). An installer still running in the runtime's folder
// (one that a stop left running, in this run or an earlier one) is waited for, up to the
// installer time-out, before anything is downloaded: no second installer ever starts beside it,
// and its folder is never emptied under it.
Outcome install_runtime(const RuntimeComponent& component, const std::filesystem::path& base_dir,
                        const RuntimeSource& source, const InstallReport& report = {},
                        StopToken stop = {});

}  // namespace vireth
