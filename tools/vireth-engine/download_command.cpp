// vireth-engine download URL DEST [--mirror URL]... [--sha256 HEX] [--timeout S] [--attempts N]
// [--limit-rate RATE] [--log-dir DIR]

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "engine/transfer/transfer_public.h"
#include "interrupt.h"
#include "progress_line.h"
#include "progress_report.h"

namespace vireth::tool {

namespace {

// The parse writes straight into these fields, so the defaults given here are what a run sees when
// an option is left out.
struct DownloadArguments {
    std::string url;
    std::vector<std::string> mirrors;
    std::string dest;
    std::string sha256;
    int timeout_seconds = DEFAULT_TIMEOUT_SECONDS;
    int attempts = DEFAULT_DOWNLOAD_ATTEMPTS;
    std::string limit_rate;
    std::string log_dir;
};

int run_download(const DownloadArguments& arguments) {
    open_log(arguments.log_dir);
    limit_download_rate(arguments.limit_rate);
    const std::filesystem::path dest = absolute_path(arguments.dest);
    ProgressReport report;
    const ProgressCallback counted = report.callback();
    ProgressLine line;
    // The line has to be open before the download starts: update() does nothing on a closed one,
    // and relabel() would open one that counts files instead of bytes.
    line.begin("Downloading", ProgressUnit::BYTES);
    DownloadRequest request;
    request.url = arguments.url;
    request.mirrors = arguments.mirrors;
    request.destination = dest;
    request.expected_sha256 = arguments.sha256;
    // Each report goes to both consumers: the count for the final summary and the line on the
    // terminal. With 1536 of 3072 bytes the line reads "1.5 KB / 3.0 KB  50%". The lambda refers
    // to the locals above, so they have to outlive the download.
    request.progress = [&](std::int64_t current, std::int64_t total) {
        counted(current, total);
        line.update(current, total);
    };
    // An empty text means that a temporary status, such as a wait, is over, and brings the usual
    // label back.
    request.status = [&line](const std::string& text) {
        line.relabel(text.empty() ? "Downloading" : text);
    };
    // The first call installs the SIGINT handler; from then on Ctrl-C requests a stop through this
    // token instead of ending the process at once.
    request.stop = stop_on_interrupt();
    request.timeout_seconds = arguments.timeout_seconds;
    request.attempts = arguments.attempts;
    const DownloadOutcome outcome = download(request);
    // Ends the terminal line with a line break before the results are printed, which would
    // otherwise continue on the same line.
    line.end();
    // A stopped download has already removed its temporary and left the destination as it was.
    const int exit_code = report.finish(outcome.success());
    if (!outcome.error.empty()) {
        std::cout << "error: " << outcome.error << '\n';
    }
    return exit_code;
}

}  // namespace

CommandRun define_download_command(CLI::App& command) {
    command.footer(
        "Prints the result, how many progress reports arrived and the last one, and for a failure "
        "the reason as the log's Error record gives it.");
    // Shared between this function and the returned callable. The parse writes to the fields
    // through references after this function has returned, so they cannot be locals, and the
    // std::function that holds the callable needs a copyable capture.
    auto arguments = std::make_shared<DownloadArguments>();
    add_required_argument(command, "URL", arguments->url, "the HTTPS address to download");
    add_required_argument(command, "DEST", arguments->dest, "the file to write");
    add_mirror_option(command, arguments->mirrors);
    add_sha256_option(command, arguments->sha256);
    add_timeout_option(command, arguments->timeout_seconds,
                       "give up when connecting, or any single wait for data, takes longer than "
                       "S seconds (default " +
                           std::to_string(DEFAULT_TIMEOUT_SECONDS) + ")");
    // A number outside 1 to 100, both included, fails in the parse, so it ends as a usage error
    // with exit code 2 and no download begins.
    command
        .add_option("--attempts", arguments->attempts,
                    "tries in all when the connection drops or the server is busy (default " +
                        std::to_string(DEFAULT_DOWNLOAD_ATTEMPTS) +
                        "; 1 tries once at each address); a later try continues where the last "
                        "one stopped. A server out of reach is waited for up to 10 minutes "
                        "without progress, however many tries that takes")
        ->type_name("N")
        ->check(CLI::Range(1, 100));
    add_limit_rate_option(command, arguments->limit_rate);
    add_log_dir_option(command, arguments->log_dir);
    // Captures the pointer, not the values: at this point the fields still hold their defaults,
    // and they are read only when the callable runs.
    return [arguments] { return run_download(*arguments); };
}

}  // namespace vireth::tool
