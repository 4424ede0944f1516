#pragma once
// The installer's own command line, in the forms administrators know from other installers:
// `--unattended` (or `/S`, `/SILENT`, `/VERYSILENT`, `--silent`) installs without a window,
// `--log PATH` (or `/LOG=PATH`) names the log, `--source DIR` names a folder of archives.
// Every other argument belongs to the toolkit (`-platform`, `-style` ...) and is left to it.

#include <filesystem>
#include <string>
#include <vector>

namespace vireth {

// How a run of the installer ends, for scripts that deploy it; the window's own run ends with
// READY or STEP_FAILED as its close decides.
namespace exit_codes {
inline constexpr int READY = 0;            // every requirement is met
inline constexpr int STEP_FAILED = 1;      // a check or an install step failed
inline constexpr int USAGE = 2;            // the command line could not be understood
inline constexpr int ALREADY_RUNNING = 3;  // another installer works in this game folder
inline constexpr int NEEDS_ADMIN = 4;      // administrator rights are needed and missing
}  // namespace exit_codes

struct InstallerArguments {
    bool unattended = false;
    bool help = false;
    std::filesystem::path log_file;       // empty: the game folder's log
    std::filesystem::path source_folder;  // empty: as config.json says
    std::string error;                    // set: the command line is wrong, and how
};

// `arguments` without the program itself. An argument the installer does not know is an error
// in the unattended mode, where nothing else reads the command line.
InstallerArguments parse_installer_arguments(const std::vector<std::string>& arguments);

// What `--help` prints: the usage, the options and the exit codes.
std::string installer_usage_text();

}  // namespace vireth
