// vireth-engine run-batch PATH [--timeout S] [--log-dir DIR]: runs an installer batch file as the
// installer does (silently, in its own folder) and prints the runner's result.

#include <filesystem>
#include <iostream>

#include "command_line.h"
#include "engine/installer_runner.h"
#include "engine/logger.h"
#include "engine/utf8.h"

namespace vireth::tool {

int run_batch_command(const std::vector<std::string>& arguments) {
    const ParsedArguments parsed = parse_arguments(arguments, {"--timeout", "--log-dir"}, 1);
    const std::optional<int> timeout = seconds_option(parsed, "--timeout");
    open_log(parsed);
    const std::filesystem::path batch_path =
        std::filesystem::absolute(utf8_to_path(parsed.positional[0]));
    const RunnerResult result = run_batch_installer(batch_path, std::nullopt, timeout);
    std::cout << "result: " << bool_text(result.success) << '\n';
    std::cout << "code: " << result.code << '\n';
    if (!result.text.empty()) {
        std::cout << "text: " << result.text << '\n';
    }
    return result.success ? 0 : 1;
}

}  // namespace vireth::tool
