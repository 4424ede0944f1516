#pragma once

#include <filesystem>

#include "engine/core/config_loader.h"

namespace vireth {

// Makes sure the application object exists, opens the main window for `base_dir` with the
// configuration start-up read, shows it and runs the event loop; the loop's result is the exit
// code.
int run_application_start(const std::filesystem::path& base_dir, const ConfigMap& config);

}  // namespace vireth
