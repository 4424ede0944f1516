#pragma once
// Speaking to the screen reader directly, where the toolkit passes nothing on. On Linux the
// toolkit's AT-SPI bridge carries the window's notifications itself; on Windows it raises no
// UI Automation event for them, so the window raises one here.

#include <cstdint>
#include <string>

namespace vireth::platform {

// Asks the screen readers listening to `native_window` (a window handle) to read `text`
// (UTF-8) out now, in place of an earlier notification not yet read. Does nothing where the
// system has no such notification (before Windows 10 1709, and on Linux).
void notify_screen_readers(std::uintptr_t native_window, const std::string& text);

}  // namespace vireth::platform
