#pragma once
// The program itself and the session it runs in: its path and arguments, its environment,
// the display scaling it takes, and whether a graphical session can be opened.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vireth::platform {

// Full path of the running executable, with symbolic links resolved.
std::filesystem::path executable_path();

// The process's argument list as the system split it, program name first, in UTF-8.
std::vector<std::string> process_arguments();

// Splits the argument part of a Windows command line (what follows the program name) as the
// program started with it will: CommandLineToArgvW on Windows, a port of its rules elsewhere.
// Backslashes count only before a quotation mark: 2n of them and a mark give n backslashes and
// open or close a quoted part, 2n+1 give n backslashes and a literal mark.
std::vector<std::string> split_command_line(std::string_view text);

// Whether standard error is an interactive terminal (on Windows, a console), where a line
// redrawn in place is watched by a person; false for a pipe, a file or the null device.
bool standard_error_is_terminal();

// Sets a variable in the process environment so that the C runtime, the toolkit and every
// child process started later all see the new value. Throws std::system_error on failure.
void set_environment_variable(std::string_view name, std::string_view value);

// How the process ended up after the DPI-awareness step of start-up.
enum class DpiAwareness {
    PER_MONITOR,  // shcore's SetProcessDpiAwareness was reached (a refusal counts as done)
    SYSTEM,       // only user32's SetProcessDPIAware was reached
    UNAVAILABLE,  // neither entry point exists; start-up goes on silently
};

DpiAwareness make_process_dpi_aware();

// What start-up learns about the display before the toolkit is created: the toolkit aborts the
// process when none of the display servers it would try accepts it.
struct GraphicalSession {
    bool usable = false;
    // Only a Wayland compositor answered, so the toolkit's Wayland plugin must be installed.
    bool wayland_only = false;
    // Why no window can be shown, naming what was tried; empty when usable.
    std::string problem;
};

// Asks the display servers the toolkit would try (QT_QPA_PLATFORM, else X11 through DISPLAY and
// Wayland through WAYLAND_DISPLAY) whether they accept a connection. Always usable on Windows.
GraphicalSession probe_graphical_session();

// Whether a graphical session can be opened, so that a message box can be shown without the
// toolkit aborting for lack of a display.
bool graphical_session_available();

// Whether the user asked the system for less motion, so that fades end at once and busy bars
// stand still: on Windows "Show animations in Windows" turned off (SPI_GETCLIENTAREAANIMATION);
// elsewhere GTK's gtk-enable-animations turned off in the [Settings] of
// $XDG_CONFIG_HOME/gtk-3.0/settings.ini (~/.config when the variable is empty). False when
// nothing says so or the setting cannot be read.
bool motion_reduced_by_user();

}  // namespace vireth::platform
