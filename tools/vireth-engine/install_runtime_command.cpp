// vireth-engine install-runtime vcredist|directx BASEDIR [--mirror URL]... [--limit-rate RATE]
// [--log-dir DIR]: the install sequence's step for one runtime, with BASEDIR/config.json as the
// installer reads it: download, extract into its folder, run its batch file, clean up.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "engine/core/logger.h"
#include "engine/requirements/requirements_public.h"
#include "engine/runtime/runtime_public.h"
#include "interrupt.h"
#include "progress_line.h"

namespace vireth::tool {

namespace {

struct InstallRuntimeArguments {
    std::string runtime;  // a name find_runtime_component knows; the parse checks it
    std::string base_dir;
    std::vector<std::string> mirrors;  // in place of config.json's, when given
    std::string limit_rate;
    std::string log_dir;
    std::string source_folder;
};

// The requirement the runtime is installed for: its install takes the archive from the source
// folder as the window's does.
Requirement requirement_of(const RuntimeComponent& component) {
    for (const Requirement requirement : installable_requirements()) {
        if (requirement_info(requirement).install->runtime == &component) {
            return requirement;
        }
    }
    throw std::logic_error(std::string("No requirement installs ") + component.name);
}

int run_install_runtime(const InstallRuntimeArguments& arguments) {
    const RuntimeComponent& component = *find_runtime_component(arguments.runtime);
    open_log(arguments.log_dir);
    const std::filesystem::path base_dir = absolute_path(arguments.base_dir);
    std::optional<InstallerSettings> settings = load_base_settings(base_dir, "install-runtime");
    if (!settings) {
        return 1;
    }
    limit_download_rate(arguments.limit_rate, base_dir);
    const auto lock = lock_game_folder(base_dir, "install-runtime");
    if (!lock) {
        return 1;
    }
    ProgressLine line;
    InstallReport report;
    std::string stage_text;  // put back when a wait to try again is over
    report.stage_begins = [&line, &stage_text](InstallStage stage, const std::string& status_text) {
        stage_text = status_text;
        line.begin(status_text,
                   stage == InstallStage::DOWNLOADING ? ProgressUnit::BYTES : ProgressUnit::FILES);
    };
    report.progress = [&line](std::int64_t current, std::int64_t total) {
        line.update(current, total);
    };
    report.status = [&line, &stage_text](const std::string& status_text) {
        line.relabel(status_text.empty() ? stage_text : status_text);
    };
    if (!arguments.source_folder.empty()) {
        settings->source_folder = absolute_path(arguments.source_folder);
    }
    if (!arguments.mirrors.empty()) {
        ((*settings).*component.source).mirrors = arguments.mirrors;
    }
    const Outcome outcome = install_requirement(requirement_of(component), base_dir, *settings,
                                                report, stop_on_interrupt());
    line.end();
    if (interrupted()) {
        // The archive and folder of the stopped step, unless its batch file still runs.
        cleanup::cleanup_runtime(base_dir, source_of(*settings, component), component);
    }
    std::cout << "result: " << bool_text(outcome.success) << '\n';
    if (!outcome.success) {
        std::cout << "error: " << outcome.error << '\n';
        if (!outcome.reason.empty()) {
            std::cout << "reason: " << outcome.reason << '\n';
        }
    }
    return outcome.success ? 0 : 1;
}

// Accepts the runtimes the engine knows by name.
const CLI::Validator RUNTIME_NAME(
    [](std::string& name) -> std::string {
        if (find_runtime_component(name)) {
            return {};
        }
        return "the runtime is vcredist or directx, not " + name;
    },
    "");

}  // namespace

CommandRun define_install_runtime_command(CLI::App& command) {
    command.footer(
        "Downloads the runtime's archive, extracts it into its folder, runs its batch file and "
        "cleans up, reading BASEDIR/config.json as the installer does. A batch file that is "
        "already running when Ctrl-C arrives is not ended.");
    auto arguments = std::make_shared<InstallRuntimeArguments>();
    add_required_argument(command, "RUNTIME", arguments->runtime, "vcredist or directx")
        ->check(RUNTIME_NAME);
    add_required_argument(command, "BASEDIR", arguments->base_dir,
                          "the game folder, which holds config.json");
    add_mirror_option(command, arguments->mirrors);
    add_limit_rate_option(command, arguments->limit_rate);
    add_log_dir_option(command, arguments->log_dir);
    add_source_option(command, arguments->source_folder);
    return [arguments] { return run_install_runtime(*arguments); };
}

}  // namespace vireth::tool
