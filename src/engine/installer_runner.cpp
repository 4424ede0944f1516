#include "engine/installer_runner.h"

#include <chrono>
#include <stdexcept>
#include <system_error>

#include "engine/logger.h"
#include "engine/system_checks.h"
#include "engine/utf8.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

struct Component {
    const char* start_line;
    const char* folder_key;
    const char* default_folder;
    const char* batch_name;
    const char* missing_batch;  // prefix of "... batch not found: {batch_path}"
    const char* success_line;
    const char* failure_prefix;  // prefix of "... installation failed (exit code: {code})"
};

constexpr Component VCREDIST{"Installing VC++ Redistributable...",
                             "vcredist_folder_name",
                             "vcredist",
                             "install_vcredist.bat",
                             "VC++ installer batch not found: ",
                             "VC++ installation completed successfully",
                             "VC++ installation failed"};
constexpr Component DIRECTX{"Installing DirectX Runtime...",
                            "directx_folder_name",
                            "directx",
                            "install_directx.bat",
                            "DirectX installer batch not found: ",
                            "DirectX installation completed successfully",
                            "DirectX installation failed"};

constexpr std::size_t OUTPUT_LINE_LIMIT = 500;

// The first `limit` characters of UTF-8 `text`, never cutting a character in two: the text may
// be the system's own description, which is in the user's language.
std::string first_characters(const std::string& text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts_character && characters++ == limit) {
            return text.substr(0, i);
        }
    }
    return text;
}

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) || a.lexically_normal() == b.lexically_normal();
}

// What cmd is to run. When the working directory is the batch file's own folder the command
// names the file relative to it: cmd expands %NAME% of a defined variable even inside quotation
// marks, so a full path through a folder named like that would change. Otherwise the full path.
std::string batch_command(const fs::path& batch_path, const fs::path& working_dir) {
    if (same_folder(batch_path.parent_path(), working_dir)) {
        return "\".\\" + path_to_utf8(batch_path.filename()) + "\"";
    }
    return "\"" + path_to_utf8(batch_path) + "\"";
}

RunnerResult runner_failure(int code, std::string text) {
    return {false, code, std::move(text)};
}

Outcome install_component(const fs::path& base_dir, const ConfigMap& config,
                          const Component& component, StopToken stop) {
    get_logger()->info("{}", component.start_line);
    const fs::path folder = base_dir / utf8_to_path(config_text(config, component.folder_key,
                                                                component.default_folder));
    const fs::path batch_path = folder / component.batch_name;
    std::error_code error;
    if (!fs::exists(batch_path, error)) {
        const std::string message = component.missing_batch + path_to_utf8(batch_path);
        get_logger()->error("{}", message);
        return Outcome::failed(message);
    }
    const RunnerResult result =
        run_batch_installer(batch_path, folder, INSTALLER_TIMEOUT_SECONDS, stop);
    if (result.success) {
        get_logger()->info("{}", component.success_line);
        return Outcome::ok();
    }
    const std::string message =
        std::string(component.failure_prefix) + " (exit code: " + std::to_string(result.code) + ")";
    get_logger()->error("{}", message);
    if (!result.text.empty()) {
        get_logger()->error("Output: {}", first_characters(result.text, OUTPUT_LINE_LIMIT));
    }
    return Outcome::failed(message);
}

}  // namespace

// Starts one executable detached, with no arguments, in `working_dir`; the installer keeps no
// handle to it and never waits for it.
bool _launch_executable(const fs::path& exe_path, const fs::path& working_dir) {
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

RunnerResult run_batch_installer(const fs::path& batch_path,
                                 const std::optional<fs::path>& working_dir,
                                 std::optional<int> timeout, StopToken stop) {
    std::error_code error;
    if (!fs::exists(batch_path, error)) {
        const std::string message = "Batch file not found: " + path_to_utf8(batch_path);
        get_logger()->error("{}", message);
        return runner_failure(RUNNER_BATCH_NOT_FOUND, message);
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
    if (stop.stop_possible()) {
        run.stop_requested = [stop] { return stop.stop_requested(); };
    }
    const platform::ProcessRunResult outcome = platform::run_command_interpreter(run);

    switch (outcome.status) {
        case platform::ProcessRunStatus::EXITED: {
            const bool success = outcome.exit_code == 0;
            log_installation_complete(batch_path, outcome.exit_code,
                                      success ? "" : "Output discarded to prevent memory issues");
            return {success, outcome.exit_code, {}};
        }
        case platform::ProcessRunStatus::TIMED_OUT: {
            const std::string message =
                "Timeout after " + std::to_string(timeout.value_or(0)) + "s";
            get_logger()->error("{}", message);
            return runner_failure(RUNNER_TIMEOUT, message);
        }
        case platform::ProcessRunStatus::STOPPED: {
            const std::string message =
                "Stopped waiting for the installer: the installer window is closing";
            get_logger()->warn("{} ({} keeps running)", message, path_to_utf8(batch_path));
            return runner_failure(RUNNER_OTHER_FAILURE, message);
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

Outcome install_vcredist(const fs::path& base_dir, const ConfigMap& config, StopToken stop) {
    return install_component(base_dir, config, VCREDIST, stop);
}

Outcome install_directx(const fs::path& base_dir, const ConfigMap& config, StopToken stop) {
    return install_component(base_dir, config, DIRECTX, stop);
}

bool launch_game(const fs::path& base_dir) {
    const GameExecutable game = find_game_executable(base_dir);
    if (game.found()) {
        if (game.level <= 2) {
            get_logger()->info("Launching game: {}", path_to_utf8(game.path));
            return _launch_executable(game.path, base_dir);
        }
        get_logger()->info("Found {} in subdirectory: {}", game.name, game.relative_path);
        return _launch_executable(game.path, game.path.parent_path());
    }
    if (!game.error.empty()) {
        get_logger()->error("Error searching for game executable: {}", game.error);
    }
    get_logger()->error("Game executable not found (searched for main.exe and Launcher.exe)");
    return false;
}

}  // namespace vireth
