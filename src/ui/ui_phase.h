#pragma once

#include <string_view>

namespace vireth {

// Where the installer window stands; the values are tags that nothing displays.
enum class UIPhase { SYSTEM_CHECK, INSTALL_PHASE, INSTALLING, READY_PHASE };

constexpr std::string_view ui_phase_value(UIPhase phase) {
    switch (phase) {
        case UIPhase::SYSTEM_CHECK:
            return "system_check";
        case UIPhase::INSTALL_PHASE:
            return "install_phase";
        case UIPhase::INSTALLING:
            return "installing";
        case UIPhase::READY_PHASE:
            return "ready_phase";
    }
    return "";
}

}  // namespace vireth
