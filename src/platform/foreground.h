#pragma once
// Handing the foreground from a second start of the installer to the copy already running in
// its game folder, whose window then comes forward instead of a second one opening.

#include <cstdint>

#include "platform/process.h"

namespace vireth::platform {

// This process, as process_is_running knows it.
ProcessIdentity own_process_identity();

// Lets the process `identity` take the foreground from this one. Windows hands the foreground
// only from the process that has it (AllowSetForegroundWindow), so the second start, which the
// player just launched, must pass it on before the running copy can raise its window. Nothing
// elsewhere. Never throws.
void allow_foreground_for(const ProcessIdentity& identity);

// Brings this process's top-level window `native_window` (an HWND on Windows) forward: restored
// when minimised, on top, active. Nothing elsewhere, where the toolkit's own raising is what
// the window system honours. Never throws.
void bring_window_forward(std::uintptr_t native_window);

}  // namespace vireth::platform
