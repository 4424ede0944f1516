// vireth-engine repair URL BASEDIR [--sha256 HEX] [--log-dir DIR]: checks every file of the
// installed client against its record and fetches only the missing or damaged ones again from
// the client archive at URL, by ranges where the server takes them.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "engine/client_repair.h"
#include "engine/logger.h"
#include "interrupt.h"
#include "progress_line.h"

namespace vireth::tool {

namespace {

struct RepairArguments {
    std::string url;
    std::string base_dir;
    std::string sha256;
    std::string log_dir;
};

// The progress line's unit for each stage of a repair or an update.
ProgressUnit unit_of(ClientStage stage) {
    return stage == ClientStage::UNPACKING ? ProgressUnit::FILES : ProgressUnit::BYTES;
}

int run_repair(const RepairArguments& arguments) {
    open_log(arguments.log_dir);
    const std::filesystem::path base_dir = absolute_path(arguments.base_dir);
    const auto lock = lock_game_folder(base_dir, "repair");
    if (!lock) {
        return 1;
    }
    ProgressLine line;
    std::string stage_text;
    ClientWorkReport report;
    report.stage_begins = [&](ClientStage stage, const std::string& text) {
        stage_text = text;
        line.begin(text, unit_of(stage));
    };
    report.progress = [&](std::int64_t current, std::int64_t total) {
        line.update(current, total);
    };
    report.verify_progress = [&](const VerifyProgress& progress) {
        line.update(static_cast<std::int64_t>(progress.bytes_done),
                    static_cast<std::int64_t>(progress.byte_count));
    };
    report.status = [&](const std::string& text) {
        line.relabel(text.empty() ? stage_text : text);
    };
    ClientRepairOptions options;
    options.attempts = configured_download_attempts(base_dir);
    options.expected_sha256 = arguments.sha256;
    const Outcome outcome =
        repair_client(arguments.url, base_dir, report, options, stop_on_interrupt());
    line.end();
    std::cout << "result: " << bool_text(outcome.success) << '\n';
    if (!outcome.success) {
        std::cout << "error: " << outcome.error << '\n';
        if (!outcome.reason.empty()) {
            std::cout << "reason: " << outcome.reason << '\n';
        }
    }
    return outcome.success ? 0 : 1;
}

}  // namespace

CommandRun define_repair_command(CLI::App& command) {
    command.footer(
        "Reads every file the client's record names; fetches only the missing or damaged ones "
        "again from the client archive at URL (by ranges where the server takes them, else the "
        "whole archive) and puts them in place all together. The player's own files are never "
        "touched. A failure or Ctrl-C leaves BASEDIR as it was.");
    auto arguments = std::make_shared<RepairArguments>();
    add_required_argument(command, "URL", arguments->url,
                          "the HTTPS address of the client archive");
    add_required_argument(command, "BASEDIR", arguments->base_dir, "the game folder");
    add_sha256_option(command, arguments->sha256);
    add_log_dir_option(command, arguments->log_dir);
    return [arguments] { return run_repair(*arguments); };
}

}  // namespace vireth::tool
