// vireth-engine install-client URL BASEDIR [--mirror URL]... [--sha256 HEX] [--connections N]
//                               [--limit-rate RATE] [--log-dir DIR]:
// downloads the client archive, unpacks it into a staging folder, verifies main.exe there, moves
// the client into BASEDIR and deletes the archive. On a client the installer installed (one with a
// record), it updates instead: only what differs from the archive at URL is fetched. A failure or
// Ctrl-C leaves BASEDIR as it was.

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
#include "engine/core/file_address.h"
#include "engine/core/logger.h"
#include "engine/requirements/requirements_public.h"
#include "interrupt.h"
#include "progress_line.h"
#include "signed_client.h"

namespace vireth::tool {

namespace {

struct InstallClientArguments {
    std::string url;
    std::vector<std::string> mirrors;
    std::string base_dir;
    std::string sha256;
    std::string limit_rate;
    int connections = 0;  // 0: as config.json says
    std::string log_dir;
    std::string source_folder;
};

// Where the archive is taken from instead of URL: the source folder's copy, else the file a
// `file:` URL names; nothing to download it.
std::filesystem::path local_archive(const InstallClientArguments& arguments) {
    if (!arguments.source_folder.empty()) {
        if (std::filesystem::path copy = archive_in_source_folder(
                absolute_path(arguments.source_folder), {}, CLIENT_ARCHIVE_NAME);
            !copy.empty()) {
            return copy;
        }
    }
    return file_address_path(arguments.url).value_or(std::filesystem::path());
}

int run_update_client(const InstallClientArguments& arguments,
                      const std::filesystem::path& base_dir, const SignedClient& signed_release) {
    ClientWorkLine line;
    ClientRepairOptions options;
    options.attempts = configured_download_attempts(base_dir);
    options.mirrors = arguments.mirrors;
    options.connections = configured_download_connections(base_dir, arguments.connections);
    options.expected_sha256 = signed_release.sha256;
    options.release = signed_release.release ? &*signed_release.release : nullptr;
    const Outcome outcome =
        update_client(arguments.url, base_dir, line.report(), options, stop_on_interrupt());
    line.end();
    return print_client_outcome(outcome);
}

int run_install_client(const InstallClientArguments& arguments) {
    open_log(arguments.log_dir);
    const std::filesystem::path base_dir = absolute_path(arguments.base_dir);
    limit_download_rate(arguments.limit_rate, base_dir);
    const auto lock = lock_game_folder(base_dir, "install-client");
    if (!lock) {
        return 1;
    }
    const SignedClient signed_release =
        signed_client(arguments.url, arguments.mirrors, arguments.sha256, base_dir,
                      configured_download_attempts(base_dir));
    if (!signed_release.outcome.success) {
        return print_client_outcome(signed_release.outcome);
    }
    if (has_recorded_client(base_dir)) {
        return run_update_client(arguments, base_dir, signed_release);
    }
    ProgressLine line;
    InstallReport report;
    report.stage_begins = [&line](InstallStage stage, const std::string&) {
        if (stage == InstallStage::DOWNLOADING) {
            line.begin("Downloading the client", ProgressUnit::BYTES);
        } else {
            line.begin("Extracting the client", ProgressUnit::FILES);
        }
    };
    report.progress = [&line](std::int64_t current, std::int64_t total) {
        line.update(current, total);
    };
    report.status = [&line](const std::string& text) {
        // The move into place follows the extraction at once: its line ends with the
        // extraction's counts rather than taking a name they do not measure.
        if (text == client_setup::CLIENT_PLACING_STATUS) {
            return;
        }
        line.relabel(text.empty() ? "Downloading the client" : text);
    };
    ClientSource source;
    source.url = arguments.url;
    source.mirrors = arguments.mirrors;
    source.expected_sha256 = signed_release.sha256;
    source.attempts = configured_download_attempts(base_dir);
    source.connections = configured_download_connections(base_dir, arguments.connections);
    source.local_file = local_archive(arguments);
    const Outcome outcome =
        install_client_reporting(source, base_dir, report, stop_on_interrupt(),
                                 signed_release.release ? &*signed_release.release : nullptr);
    line.end();
    if (interrupted()) {
        client_setup::cleanup_client_zip(base_dir);  // the partial archive of a stopped download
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

}  // namespace

CommandRun define_install_client_command(CLI::App& command) {
    command.footer(
        "Downloads the client archive, unpacks it into a staging folder, checks main.exe there, "
        "moves the client into BASEDIR and deletes the archive. On a client the installer "
        "installed, updates it instead, fetching only the files that differ from the archive at "
        "URL (by ranges where the server takes them). A failure or Ctrl-C leaves BASEDIR as it "
        "was.");
    auto arguments = std::make_shared<InstallClientArguments>();
    add_required_argument(command, "URL", arguments->url,
                          "the HTTPS address of the client archive (or a file: address)");
    add_required_argument(command, "BASEDIR", arguments->base_dir, "the game folder");
    add_mirror_option(command, arguments->mirrors);
    add_sha256_option(command, arguments->sha256);
    add_connections_option(command, arguments->connections,
                           "download_connections of BASEDIR/config.json (default 4)");
    add_limit_rate_option(command, arguments->limit_rate);
    add_log_dir_option(command, arguments->log_dir);
    add_source_option(command, arguments->source_folder);
    return [arguments] { return run_install_client(*arguments); };
}

}  // namespace vireth::tool
