#pragma once
// The runtime wing as the rest of the installer sees it. The two runtimes: their table, their
// install, the batch runner and the cleanup of what installs leave. Everything else in this folder
// is the wing's own business; the wings above, the window and the tools include only what is
// gathered here.

#include "engine/runtime/cleanup.h"
#include "engine/runtime/installer_runner.h"
#include "engine/runtime/runtime_components.h"
#include "engine/runtime/runtime_install.h"
