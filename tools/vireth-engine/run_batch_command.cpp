// vireth-engine run-batch PATH [--timeout S] [--log-dir DIR]: runs an installer batch file as the
// installer does (silently, in its own folder) and prints the runner's result.

#include <filesystem>
#include <iostream>
#include <memory>

#include "command_line.h"
#include "commands.h"
#include "engine/core/logger.h"
#include "engine/runtime/runtime_public.h"

namespace vireth::tool {

namespace {

struct RunBatchArguments {
    std::string batch_path;
    int timeout_seconds = 0;
    // Kept beside the number because count() on the option tells an omitted --timeout from one
    // given with the value 0, which timeout_seconds alone cannot. It must be set before run_batch
    // runs, since that dereferences it.
    const CLI::Option* timeout = nullptr;  // given or not
    std::string log_dir;
};

int run_batch(const RunBatchArguments& arguments) {
    open_log(arguments.log_dir);
    const std::filesystem::path batch_path = absolute_path(arguments.batch_path);
    // Stays empty when the option is omitted, so the runner gets no limit; with --timeout 30 it
    // holds 30.
    std::optional<int> timeout;
    if (arguments.timeout->count() > 0) {
        timeout = arguments.timeout_seconds;
    }
    const RunnerResult result = run_batch_installer(batch_path, std::nullopt, timeout);
    std::cout << "result: " << bool_text(result.success) << '\n';
    std::cout << "code: " << result.code << '\n';
    if (!result.text.empty()) {
        std::cout << "text: " << result.text << '\n';
    }
    // The batch file's own code is only printed: if success is false, the process exits with 1
    // whatever number the code line shows.
    return result.success ? 0 : 1;
}

}  // namespace

CommandRun define_run_batch_command(CLI::App& command) {
    command.footer(
        "Prints the result, the batch file's exit code or the runner's own (-1 not found, -2 "
        "timed out, -3 no permission, -4 could not run) and the runner's message.");
    // The options write into these fields when the command line is parsed, after this function has
    // returned, so the returned closure shares ownership to keep them alive until the run.
    auto arguments = std::make_shared<RunBatchArguments>();
    add_required_argument(command, "PATH", arguments->batch_path, "the batch file to run");
    arguments->timeout =
        add_timeout_option(command, arguments->timeout_seconds,
                           "end the batch file after S seconds (without it, wait for its end)");
    add_log_dir_option(command, arguments->log_dir);
    return [arguments] { return run_batch(*arguments); };
}

}  // namespace vireth::tool
