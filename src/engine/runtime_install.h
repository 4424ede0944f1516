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
// entries while extracting, nothing while the installer runs.
enum class RuntimeStage { DOWNLOADING, EXTRACTING, RUNNING_INSTALLER };

struct RuntimeInstallReport {
    // A stage begins, with the status text it shows; called before the stage's first progress
    // report.
    std::function<void(RuntimeStage stage, const std::string& status_text)> stage_begins;
    ProgressCallback progress;
};

// The outcome's error is the component's fixed message of the failed stage, the installer's
// own message, or, for a folder name that breaks the plain-name rule, a message naming the key
// (checked before anything is downloaded).
Outcome install_runtime(const RuntimeComponent& component, const std::filesystem::path& base_dir,
                        const ConfigMap& config, const RuntimeInstallReport& report = {},
                        StopToken stop = {});

}  // namespace vireth
