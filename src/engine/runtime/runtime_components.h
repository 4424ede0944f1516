#pragma once
// The two runtimes the game needs, in one table: where each archive comes from and goes, the
// batch file it carries, and the texts every step of its installation logs and shows. The
// install sequence, the batch runner and the cleanup all read this table.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/installer_settings.h"

namespace vireth {

// DirectX tells each stage of its installation in the log; the VC++ runtime does not.
struct RuntimeStageLines {
    const char* starting;           // INFO, before anything else
    const char* downloading;        // INFO, before the download's status text
    const char* download_failed;    // ERROR
    const char* download_done;      // INFO
    const char* extracting;         // INFO, before the extraction's status text
    const char* extraction_failed;  // ERROR
    const char* extraction_done;    // INFO
    const char* running;            // INFO, before the installer's status text
    const char* install_failed;     // ERROR, followed by the installer's message
    const char* install_done;       // INFO
    const char* cleaning_up;        // INFO
    const char* cleanup_done;       // INFO
    const char* unexpected;         // ERROR, followed by the failure's text
};

struct RuntimeComponent {
    const char* name;  // "vcredist" or "directx", as `vireth-engine install-runtime` takes it
    const char* archive_name;  // the downloaded archive, in the base directory
    // Where the settings keep its archive's address, digest and folder.
    RuntimeSource InstallerSettings::*source;
    const char* folder_key;      // the folder's configuration key, for messages
    const char* default_folder;  // when the folder key is absent
    const char* batch_name;      // at the top of the archive, so in the folder once extracted
    // Running the batch file.
    const char* start_line;     // INFO
    const char* missing_batch;  // ERROR and returned, followed by the batch path
    const char* success_line;   // INFO
    // ERROR and returned, followed by " (exit code: N)", or by ": " and why the batch file did
    // not run to its end (the time-out, a failure to start it).
    const char* failure_prefix;
    const char* stopped_line;  // INFO and returned when a stop ended the wait for the batch file
    // The install sequence: status texts for the window, messages of its failed stages.
    const char* download_status;
    const char* extract_status;
    // While the batch file runs; once a second followed by the time taken against the limit,
    // "Running VC++ installer... 1:23 of 10:00".
    const char* run_status;
    // While an installer that an earlier run left running in the runtime's folder is waited for.
    const char* waiting_status;
    const char* download_failure;
    const char* extract_failure;
    const char* exception_label;           // labels the trace of an unexpected failure
    const RuntimeStageLines* stage_lines;  // nullptr: the stages are not logged one by one
};

extern const RuntimeComponent VCREDIST_RUNTIME;
extern const RuntimeComponent DIRECTX_RUNTIME;

// Both, in the order the install sequence handles them.
const std::array<const RuntimeComponent*, 2>& runtime_components();

// The component of that name ("vcredist", "directx"); nullptr for any other.
const RuntimeComponent* find_runtime_component(std::string_view name);

// The plain-name rule for configured folder names: not empty, not "." or "..", and free of
// "/", "\" and ":", so that the folder lies directly in the base directory.
bool is_plain_component(std::string_view name);

struct RuntimeFolder {
    std::string name;            // as configured (or the default)
    std::filesystem::path path;  // the base directory joined with it
    bool plain = false;          // the name follows the plain-name rule
};

// The component's archive, address and folder as `settings` give them.
const RuntimeSource& source_of(const InstallerSettings& settings,
                               const RuntimeComponent& component);

RuntimeFolder runtime_folder(const std::filesystem::path& base_dir, const RuntimeSource& source);

// "Invalid vcredist_folder_name '../x': not a plain folder name in the base directory".
std::string unplain_folder_message(const RuntimeComponent& component, const RuntimeFolder& folder);

}  // namespace vireth
