#pragma once
// The one door to the operating system. Engine and interface code reach Windows (or, on
// Linux, Wine standing in for it) only through these functions; CMake picks the
// implementation file for the target system.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vireth::platform {

// Full path of the running executable, with symbolic links resolved.
std::filesystem::path executable_path();

// The process's argument list as the system split it, program name first, in UTF-8.
std::vector<std::string> process_arguments();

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

// Whether a graphical session can be opened, so that a message box can be shown without the
// toolkit aborting for lack of a display.
bool graphical_session_available();

}  // namespace vireth::platform

namespace vireth::platform {

// True for a symbolic link and, on Windows, for any reparse point such as a junction: entries
// that removal must never follow.
bool is_link_or_junction(const std::filesystem::path& path);

}  // namespace vireth::platform
