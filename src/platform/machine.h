#pragma once
// The machine and its system: architecture, system folders, names as Windows compares them,
// and what support asks first about the system.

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

#include "platform/stop_requested.h"

namespace vireth::platform {

// ---------------------------------------------------------------------------------------------
// Machine and system folders.

// Windows' own name of the machine's native processor architecture ("AMD64", "ARM64", "x86",
// ...), empty when it cannot be determined. On Linux the kernel's name is mapped to it.
std::string native_architecture_name();

// Width of this process's pointers in bits (64 or 32).
int pointer_width_bits();

// `SystemRoot` when set; else on Linux the prefix's drive_c/windows when the prefix exists;
// else C:\Windows.
std::filesystem::path system_root();

// The entry `name` of `folder`, found without regard to case as Windows would; nullopt when
// there is none. On Windows the file system itself ignores case.
std::optional<std::filesystem::path> find_entry_ignoring_case(const std::filesystem::path& folder,
                                                              std::string_view name);

// What the names of one file have in common on this system's file systems, for comparing paths
// (UTF-8) the way the file system will: on Windows, where "Data/a.pak" and "data/A.PAK" name one
// file, the upper-case form NTFS compares; elsewhere the path itself.
std::string file_name_key(std::string_view path);

// ---------------------------------------------------------------------------------------------
// What support asks first about the system, for the log's start.

// The operating system with its version and build: "Windows 10.0 build 19045", "Windows 10.0
// build 19045 under Wine 8.0 (Linux 6.1.0)", "Linux 6.1.0-18-amd64 x86_64, Wine prefix
// /home/ana/.wine". Answers at once: nothing is started to find it out.
std::string system_description();

// Wine's own version ("wine-8.0 (Debian 8.0~repack-4)") where Wine plays Windows; empty on
// Windows itself and where no Wine is found. On Linux it asks `wine --version`, which may take
// a moment (a stop ends the wait, with an empty answer): not for the start of the window.
std::string wine_version(const StopRequested& stop_requested = {});

// The folder of this user's own for the installer's files that belong to no game folder (the log
// when the game folder cannot be written): %LOCALAPPDATA%\Vireth on Windows,
// $XDG_STATE_HOME/vireth (default ~/.local/state/vireth) elsewhere. Not created here.
std::filesystem::path user_state_folder();

// Whether this process can create files in `folder`, found by creating one and removing it.
bool can_create_files_in(const std::filesystem::path& folder);

}  // namespace vireth::platform
