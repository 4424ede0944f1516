// vireth-engine repair URL BASEDIR [--mirror URL]... [--sha256 HEX] [--limit-rate RATE]
// [--log-dir DIR]: the window's
// "Repair Game": checks every file of the installed client against its record and fetches only the
// missing or damaged ones again (and what a newer client changed) from the client archive at URL,
// by ranges where the server takes them.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "client_work_line.h"
#include "command_line.h"
#include "commands.h"
#include "engine/client/client_public.h"
#include "interrupt.h"
#include "signed_client.h"

namespace vireth::tool {

namespace {

struct RepairArguments {
    std::string url;
    std::vector<std::string> mirrors;
    std::string base_dir;
    std::string sha256;
    std::string limit_rate;
    std::string log_dir;
};

int run_repair(const RepairArguments& arguments) {
    open_log(arguments.log_dir);
    const std::filesystem::path base_dir = absolute_path(arguments.base_dir);
    limit_download_rate(arguments.limit_rate, base_dir);
    const auto lock = lock_game_folder(base_dir, "repair");
    if (!lock) {
        return 1;
    }
    const int attempts = configured_download_attempts(base_dir);
    const SignedClient signed_release =
        signed_client(arguments.url, arguments.mirrors, arguments.sha256, base_dir, attempts);
    if (!signed_release.outcome.success) {
        return print_client_outcome(signed_release.outcome);
    }
    ClientWorkLine line;
    ClientRepairOptions options;
    options.attempts = attempts;
    options.mirrors = arguments.mirrors;
    options.connections = configured_download_connections(base_dir, 0);
    options.expected_sha256 = signed_release.sha256;
    options.release = signed_release.release ? &*signed_release.release : nullptr;
    const Outcome outcome =
        repair_client(arguments.url, base_dir, line.report(), options, stop_on_interrupt());
    line.end();
    return print_client_outcome(outcome);
}

}  // namespace

CommandRun define_repair_command(CLI::App& command) {
    command.footer(
        "Reads every file the client's record names; fetches only the missing or damaged ones "
        "again from the client archive at URL (by ranges where the server takes them, else the "
        "whole archive), with whatever a newer client at URL has changed, and puts them in place "
        "all together, as the window's \"Repair Game\" does. The player's own files are never "
        "touched. A failure or Ctrl-C leaves BASEDIR as it was.");
    auto arguments = std::make_shared<RepairArguments>();
    add_required_argument(command, "URL", arguments->url,
                          "the HTTPS address of the client archive");
    add_required_argument(command, "BASEDIR", arguments->base_dir, "the game folder");
    add_mirror_option(command, arguments->mirrors);
    add_sha256_option(command, arguments->sha256);
    add_limit_rate_option(command, arguments->limit_rate);
    add_log_dir_option(command, arguments->log_dir);
    return [arguments] { return run_repair(*arguments); };
}

}  // namespace vireth::tool
