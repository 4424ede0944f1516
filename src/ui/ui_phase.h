#pragma once

namespace vireth {

// Where the installer window stands: checking, offering installs, installing, ready.
enum class UIPhase { SYSTEM_CHECK, INSTALL_PHASE, INSTALLING, READY_PHASE };

}  // namespace vireth
