// vireth-engine find-game BASEDIR [--log-dir DIR]: the executable the game launch would start.

#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "engine/core/utf8.h"
#include "engine/requirements/requirements_public.h"

namespace vireth::tool {

namespace {

// Standard output carries nothing but the path, so a script can capture it directly; an error text
// goes to standard error.
int run_find_game(const BaseDirArguments& arguments) {
    open_log(arguments.log_dir);
    const std::filesystem::path base_dir = absolute_path(arguments.base_dir);
    const GameExecutable game = find_game_executable(base_dir);
    if (!game.error.empty()) {
        std::cerr << "vireth-engine find-game: " << game.error << '\n';
    }
    // Tested apart from the error text: the exit code depends only on whether an executable was
    // found.
    if (!game.found()) {
        return 1;
    }
    // Written as UTF-8, so a folder name outside the system's code page keeps its characters.
    std::cout << path_to_utf8(game.path) << '\n';
    return 0;
}

}  // namespace

CommandRun define_find_game_command(CLI::App& command) {
    command.footer("Exit code 1, and nothing printed, when there is no game executable.");
    const auto arguments = add_base_dir_arguments(command);
    return [arguments] { return run_find_game(*arguments); };
}

}  // namespace vireth::tool
