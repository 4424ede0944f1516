// vireth-engine extract ZIP DIR [--log-dir DIR]

#include <cstdint>
#include <memory>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "engine/transfer/transfer_public.h"
#include "interrupt.h"
#include "progress_line.h"
#include "progress_report.h"

namespace vireth::tool {

namespace {

// Filled by the parse; the paths stay as typed until the run makes them absolute.
struct ExtractArguments {
    std::string zip_path;
    std::string target_dir;
    std::string log_dir;
};

int run_extract(const ExtractArguments& arguments) {
    open_log(arguments.log_dir);
    const auto zip_path = absolute_path(arguments.zip_path);
    const auto target_dir = absolute_path(arguments.target_dir);
    ProgressReport report;
    const ProgressCallback counted = report.callback();
    ProgressLine line;
    // Progress is counted in files here, not bytes: 3 of 12 shows as "3 / 12 files  25%".
    line.begin("Extracting", ProgressUnit::FILES);
    const bool result = extract_zip(
        zip_path, target_dir,
        [&](std::int64_t current, std::int64_t total) {
            // The summary's counter sees every report, while the terminal line redraws at most
            // about four times a second, apart from the report that completes the total.
            counted(current, total);
            line.update(current, total);
        },
        stop_on_interrupt());
    // Draws the last counts if they were skipped, and closes the line before the result is
    // printed.
    line.end();
    return report.finish(result);
}

}  // namespace

CommandRun define_extract_command(CLI::App& command) {
    command.footer("Prints the result, how many progress reports arrived and the last one.");
    // Has to outlive this function, because the parse fills the fields later; the returned
    // callable keeps them alive until the run.
    auto arguments = std::make_shared<ExtractArguments>();
    add_required_argument(command, "ZIP", arguments->zip_path, "the archive to extract");
    add_required_argument(command, "DIR", arguments->target_dir,
                          "the folder to extract into; nothing is written outside it");
    add_log_dir_option(command, arguments->log_dir);
    return [arguments] { return run_extract(*arguments); };
}

}  // namespace vireth::tool
