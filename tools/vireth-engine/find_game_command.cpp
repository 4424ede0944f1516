// vireth-engine find-game BASEDIR [--log-dir DIR]: the executable the game launch would start.

#include <iostream>

#include "command_line.h"
#include "engine/system_checks.h"
#include "engine/utf8.h"

namespace vireth::tool {

int run_find_game_command(const std::vector<std::string>& arguments) {
    const ParsedArguments parsed = parse_arguments(arguments, {"--log-dir"}, 1);
    open_log(parsed);
    const std::filesystem::path base_dir =
        std::filesystem::absolute(utf8_to_path(parsed.positional[0]));
    const GameExecutable game = find_game_executable(base_dir);
    if (!game.error.empty()) {
        std::cerr << "vireth-engine find-game: " << game.error << '\n';
    }
    if (!game.found()) {
        return 1;
    }
    std::cout << path_to_utf8(game.path) << '\n';
    return 0;
}

}  // namespace vireth::tool
