#include "engine/runtime/installer_runner.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/client/game_executable.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/runtime/installer_record.h"
#include "engine/runtime/running_installers.h"
#include "engine/runtime/runtime_components.h"
#include "engine/runtime/runtime_events.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) || a.lexically_normal() == b.lexically_normal();
}

// What cmd is to run. When the working directory is the batch file's own folder the command
// names the file relative to it: cmd expands %NAME% of a defined variable even inside quotation
// marks, so a full path through a folder named like that would change. Otherwise the full path.
std::string batch_command(const fs::path& batch_path, const fs::path& working_dir) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "text" + std::string.
    std::string command = "\"";
    if (same_folder(batch_path.parent_path(), working_dir)) {
        command += ".\\";
        command += path_to_utf8(batch_path.filename());
    } else {
        command += path_to_utf8(batch_path);
    }
    command += '"';
    return command;
}

// Why a runtime's batch file failed, in the component's words: its exit code, or why it did not
// run to its end. A runner code is never shown as an exit code.
std::string runtime_failure_message(const RuntimeComponent& component, const RunnerResult& result,
                                    int timeout_seconds) {
    const std::string prefix = component.failure_prefix;
    if (result.code == RUNNER_TIMEOUT) {
        return prefix + ": the installer did not finish within " + std::to_string(timeout_seconds) +
               " s";
    }
    if (result.text.empty()) {
        return prefix + " (exit code: " + std::to_string(result.code) + ")";
    }
    return prefix + ": " + result.text;
}

RunnerResult runner_failure(int code, std::string text) {
    return {false, code, std::move(text), {}};
}

// One record per line of what the batch file wrote, so that every line of it stays a line of
// the log of its own; blank lines carry nothing and are left out.
void log_output(std::string_view output, LogLevel level) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) {
            end = output.size();
        }
        std::string_view line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.find_first_not_of(" \t") != std::string_view::npos) {
            get_logger()->log(level, fmt::format("Output: {}", line));
        }
        start = end + 1;
    }
}

// A folder of that name holds no batch file to run: only a file counts.
bool is_batch_file(const fs::path& batch_path) {
    std::error_code error;
    return fs::is_regular_file(batch_path, error);
}

// How often a batch file that a stop left running is asked whether it has ended.
constexpr auto ENDED_POLL_INTERVAL = std::chrono::milliseconds(100);

// Keeps `entry` among the running installers, and the record in `folder`, until the process
// `identity` names has ended, on a thread of its own.
void hold_until_ended(std::shared_ptr<running_installers::Entry> entry,
                      const platform::ProcessIdentity& identity, const fs::path& folder) {
    std::thread([entry = std::move(entry), identity, folder] {
        while (platform::process_is_running(identity)) {
            std::this_thread::sleep_for(ENDED_POLL_INTERVAL);
        }
        installer_record::remove(folder, identity);
    }).detach();
}

// Runs the interpreter and waits for it. While the batch file runs it is among the running
// installers, and its folder holds the record that tells a later run of the installer so. A stop
// ends only this wait: the batch file runs on, and stays among the running installers until it
// has ended.
platform::ProcessRunResult run_interpreter(platform::CommandInterpreterRun run,
                                           const fs::path& batch_path, const StopToken& stop) {
    const fs::path absolute_batch = fs::absolute(batch_path);
    auto entry = std::make_shared<running_installers::Entry>(absolute_batch);
    std::optional<platform::ProcessIdentity> identity;
    run.started = [&identity, &absolute_batch](const platform::ProcessIdentity& started) {
        identity = started;
        installer_record::write(absolute_batch, started);
    };
    run.stop_requested = [&stop] { return stop.stop_requested(); };
    platform::ProcessRunResult result = platform::run_command_interpreter(run);
    if (!identity) {
        return result;
    }
    if (result.status == platform::ProcessRunStatus::STOPPED) {
        hold_until_ended(std::move(entry), *identity, absolute_batch.parent_path());
    } else {
        installer_record::remove(absolute_batch.parent_path(), *identity);
    }
    return result;
}

}  // namespace

Outcome run_runtime_installer(const RuntimeComponent& component, const fs::path& base_dir,
                              const RuntimeSource& source, StopToken stop,
                              const RuntimeInstallerRun& run) {
    get_logger()->info("{}", component.start_line);
    const RuntimeFolder folder = runtime_folder(base_dir, source);
    if (!folder.plain) {
        const std::string message = unplain_folder_message(component, folder);
        get_logger()->error("{}", message);
        return Outcome::failed(message);
    }
    const fs::path batch_path = folder.path / component.batch_name;
    if (!is_batch_file(batch_path)) {
        const std::string message = component.missing_batch + path_to_utf8(batch_path);
        get_logger()->error("{}", message);
        return Outcome::failed(message);
    }
    const RunnerResult result =
        run_batch_installer(batch_path, folder.path, run.timeout_seconds, stop, run.each_second);
    if (result.success) {
        get_logger()->info("{}", component.success_line);
        return Outcome::ok();
    }
    if (result.code == RUNNER_STOPPED) {
        get_logger()->info("{}", component.stopped_line);
        return Outcome::failed(component.stopped_line);
    }
    const std::string message = runtime_failure_message(component, result, run.timeout_seconds);
    get_logger()->error("{}", message);
    return Outcome::failed(message);
}

RunnerResult run_batch_installer(const fs::path& batch_path,
                                 const std::optional<fs::path>& working_dir,
                                 std::optional<int> timeout, StopToken stop,
                                 EachSecond each_second) {
    if (!is_batch_file(batch_path)) {
        const std::string message = "Batch file not found: " + path_to_utf8(batch_path);
        get_logger()->error("{}", message);
        return runner_failure(RUNNER_BATCH_NOT_FOUND, message);
    }
    // Never a second installer beside one that still runs from the same folder, this run's or
    // an earlier one's.
    if (const auto running = running_installers::running_below(batch_path.parent_path());
        !running.empty()) {
        const std::string message =
            "Still running from an earlier run: " + path_to_utf8(running.front());
        get_logger()->error("Cannot run {}: {}", path_to_utf8(batch_path), message);
        return runner_failure(RUNNER_OTHER_FAILURE, message);
    }
    const fs::path directory = working_dir.value_or(batch_path.parent_path());
    log_installation_start(batch_path);
    get_logger()->info("Working directory: {}", path_to_utf8(directory));

    platform::CommandInterpreterRun run;
    run.command = batch_command(batch_path, directory);
    run.working_dir = directory;
    if (timeout) {
        run.timeout = std::chrono::seconds(*timeout);
    }
    run.each_second = std::move(each_second);
    const platform::ProcessRunResult outcome = run_interpreter(std::move(run), batch_path, stop);

    switch (outcome.status) {
        case platform::ProcessRunStatus::EXITED: {
            const bool success = outcome.exit_code == 0;
            log_installation_complete(batch_path, outcome.exit_code);
            log_output(outcome.output, success ? LogLevel::DEBUG : LogLevel::ERROR);
            return {success, outcome.exit_code, {}, outcome.output};
        }
        case platform::ProcessRunStatus::TIMED_OUT: {
            const std::string message =
                "Timeout after " + std::to_string(timeout.value_or(0)) + "s";
            get_logger()->error("{}", message);
            log_output(outcome.output, LogLevel::ERROR);
            return {false, RUNNER_TIMEOUT, message, outcome.output};
        }
        case platform::ProcessRunStatus::STOPPED: {
            const std::string message =
                "Stopped waiting for the installer: the installer window is closing";
            // The player's own choice, not a fault: the log tells it at INFO.
            get_logger()->info("{} ({} keeps running)", message, path_to_utf8(batch_path));
            return runner_failure(RUNNER_STOPPED, message);
        }
        case platform::ProcessRunStatus::PERMISSION_DENIED: {
            const std::string message = "Permission denied: " + outcome.description;
            get_logger()->error("{}", message);
            return runner_failure(RUNNER_PERMISSION_DENIED, message);
        }
        case platform::ProcessRunStatus::FAILED:
        default:
            log_exception("Batch execution error",
                          std::make_exception_ptr(std::runtime_error(outcome.description)));
            return runner_failure(RUNNER_OTHER_FAILURE, outcome.description);
    }
}

namespace {

// Starts one executable detached, with no arguments, in `working_dir`; the installer keeps no
// handle to it and never waits for it.
bool launch_executable(const fs::path& exe_path, const fs::path& working_dir) {
    const platform::DetachedStartResult start = platform::start_detached(exe_path, working_dir);
    if (start.started) {
        get_logger()->info("Game launched successfully: {}", path_to_utf8(exe_path));
        return true;
    }
    if (start.permission_denied) {
        get_logger()->error("Permission denied launching game: {}", start.description);
        return false;
    }
    log_exception("Error launching game",
                  std::make_exception_ptr(std::runtime_error(start.description)));
    return false;
}

}  // namespace

bool launch_game(const fs::path& base_dir) {
    const GameExecutable game = find_game_executable(base_dir);
    if (game.found()) {
        if (game.level <= 2) {
            get_logger()->info("Launching game: {}", path_to_utf8(game.path));
            return launch_executable(game.path, base_dir);
        }
        get_logger()->info("Found {} in subdirectory: {}", game.name, game.relative_path);
        return launch_executable(game.path, game.path.parent_path());
    }
    if (!game.error.empty()) {
        get_logger()->error("Error searching for game executable: {}", game.error);
    }
    get_logger()->error("Game executable not found (searched for main.exe and Launcher.exe)");
    return false;
}

}  // namespace vireth
