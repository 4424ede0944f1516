#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/foreground.h"

namespace vireth::platform {

ProcessIdentity own_process_identity() {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    const HANDLE process = GetCurrentProcess();
    std::uint64_t start_time = 0;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        start_time =
            (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    }
    return {static_cast<std::int64_t>(GetCurrentProcessId()), start_time};
}

void allow_foreground_for(const ProcessIdentity& identity) {
    // Refused when this process has no foreground to give (started from a script in the
    // background); the window then only flashes in the task bar, which is all Windows allows.
    AllowSetForegroundWindow(static_cast<DWORD>(identity.id));
}

void bring_window_forward(std::uintptr_t native_window) {
    const auto window = reinterpret_cast<HWND>(native_window);
    if (!window || !IsWindow(window)) {
        return;
    }
    if (IsIconic(window)) {
        ShowWindow(window, SW_RESTORE);
    } else {
        ShowWindow(window, SW_SHOW);
    }
    BringWindowToTop(window);
    SetForegroundWindow(window);
}

}  // namespace vireth::platform
