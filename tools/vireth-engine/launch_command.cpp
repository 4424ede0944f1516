// vireth-engine launch BASEDIR [--log-dir DIR]: starts the game as the "Launch Game" button does;
// the game runs on after this command has ended.

#include <filesystem>
#include <iostream>

#include "command_line.h"
#include "engine/installer_runner.h"
#include "engine/logger.h"
#include "engine/utf8.h"

namespace vireth::tool {

int run_launch_command(const std::vector<std::string>& arguments) {
    const ParsedArguments parsed = parse_arguments(arguments, {"--log-dir"}, 1);
    open_log(parsed);
    const std::filesystem::path base_dir =
        std::filesystem::absolute(utf8_to_path(parsed.positional[0]));
    const bool launched = launch_game(base_dir);
    std::cout << "result: " << bool_text(launched) << '\n';
    return launched ? 0 : 1;
}

}  // namespace vireth::tool
