#pragma once
// Installs one runtime end to end: check its folder name, download its archive (with the
// configured digest), extract it into its folder, run its batch file, clean up after success.
// The install sequence, the cleanup's table and `vireth-engine install-runtime` share it.

#include <filesystem>
#include <functional>
#include <string>

#include "engine/config_loader.h"
#include "engine/downloader.h"
#include "engine/outcome.h"
#include "engine/runtime_components.h"
#include "engine/stop_token.h"

namespace vireth {

// What the progress reports that follow a stage's start count: bytes while downloading,
// entries while extracting, nothing while the installer runs (its status tells the time).
enum class RuntimeStage { DOWNLOADING, EXTRACTING, RUNNING_INSTALLER };

struct RuntimeInstallReport {
    // A stage begins, with the status text it shows; called before the stage's first progress
    // report.
    std::function<void(RuntimeStage stage, const std::string& status_text)> stage_begins;
    ProgressCallback progress;
    // A status text that is no stage of its own: the wait for an installer that an earlier run
    // left running in the runtime's folder, before anything is downloaded, and once a second
    // while the installer runs, the time it has taken against its limit. Called on the thread
    // that runs the install.
    std::function<void(const std::string& status_text)> status;
};

// The outcome's error is the component's fixed message of the failed stage, the installer's
// own message, or, for a folder name that breaks the plain-name rule, a message naming the key
// (checked before anything is downloaded). An installer still running in the runtime's folder
// (one that a stop left running, in this run or an earlier one) is waited for, up to the
// installer time-out, before anything is downloaded: no second installer ever starts beside it,
// and its folder is never emptied under it.
Outcome install_runtime(const RuntimeComponent& component, const std::filesystem::path& base_dir,
                        const ConfigMap& config, const RuntimeInstallReport& report = {},
                        StopToken stop = {});

}  // namespace vireth
