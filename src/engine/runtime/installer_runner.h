#pragma once
// Runs the runtime installers' batch files silently through cmd, and starts the game.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/installer_settings.h"
#include "engine/core/outcome.h"
#include "engine/core/stop_token.h"
#include "engine/runtime/runtime_components.h"

namespace vireth {

// Windows process-creation flags, as the platform layer passes them to CreateProcessW.
inline constexpr std::uint32_t CREATE_NO_WINDOW = 0x08000000;
inline constexpr std::uint32_t DETACHED_PROCESS = 0x00000008;

inline constexpr int INSTALLER_TIMEOUT_SECONDS = 600;

// Codes the runner returns instead of an exit code.
inline constexpr int RUNNER_BATCH_NOT_FOUND = -1;
inline constexpr int RUNNER_TIMEOUT = -2;
inline constexpr int RUNNER_PERMISSION_DENIED = -3;
inline constexpr int RUNNER_OTHER_FAILURE = -4;
inline constexpr int RUNNER_STOPPED = -5;

struct RunnerResult {
    bool success = false;
    std::int64_t code = 0;  // the process's exit code, or one of the RUNNER_ codes
    std::string text;       // empty when the process ran to its end
    // The end of what the batch file and the programs it started wrote to standard output and
    // standard error (platform::KEPT_OUTPUT_BYTES at most), as the log shows it.
    std::string output;

    bool operator==(const RunnerResult&) const = default;
};

// Called once a second while a batch file runs, with the whole seconds since its start.
using EachSecond = std::function<void(std::chrono::seconds elapsed)>;

// Runs `batch_path` with `cmd /c`, in `working_dir` (default: the batch file's folder), and
// waits at most `timeout` seconds (none: no limit). A stop request ends the wait, not the
// batch file, which runs on to its own end. What the batch file wrote is logged one record per
// line, "Output: LINE": at ERROR after a failure, at DEBUG after a success.
RunnerResult run_batch_installer(const std::filesystem::path& batch_path,
                                 const std::optional<std::filesystem::path>& working_dir = {},
                                 std::optional<int> timeout = {}, StopToken stop = {},
                                 EachSecond each_second = {});

// How a runtime's batch file is run.
struct RuntimeInstallerRun {
    int timeout_seconds = INSTALLER_TIMEOUT_SECONDS;
    EachSecond each_second;  // may be empty
};

// Runs the batch file of an extracted runtime from its folder, with the installer time-out.
// A configured folder name that breaks the plain-name rule fails before anything runs. The
// error names the exit code of a batch file that failed, or why it did not run to its end: the
// time-out ("... failed: the installer did not finish within 600 s") or a failure to start it.
// A stop is no failure of the installer's: its message (the component's stopped line) is logged
// at INFO.
Outcome run_runtime_installer(const RuntimeComponent& component,
                              const std::filesystem::path& base_dir, const RuntimeSource& source,
                              StopToken stop = {}, const RuntimeInstallerRun& run = {});

// Finds main.exe (else Launcher.exe) at most two folders down and starts it detached, in its own
// folder. True when the process was started.
bool launch_game(const std::filesystem::path& base_dir);

}  // namespace vireth
