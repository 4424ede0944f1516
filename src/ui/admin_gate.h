#pragma once
// The start-up step that insists on administrator rights when the configuration asks for them.

#include "engine/core/config_loader.h"
#include "engine/core/logger.h"

namespace vireth {

// True to let start-up go on to the window. Without rights it asks the user, through the
// administrator dialog, to relaunch elevated or to exit; either way the run then ends (false).
bool check_admin_privileges(const ConfigMap& config, Logger& logger);

}  // namespace vireth
