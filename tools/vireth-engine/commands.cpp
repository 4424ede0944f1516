#include "commands.h"

namespace vireth::tool {

// Each subcommand lives in a file of its own and is listed here.

int run_checks_command(const std::vector<std::string>& arguments);
int run_find_game_command(const std::vector<std::string>& arguments);

const std::vector<Command>& all_commands() {
    static const std::vector<Command> commands = {
        {"checks", "BASEDIR [--log-dir DIR]", run_checks_command},
        {"find-game", "BASEDIR [--log-dir DIR]", run_find_game_command},
    };
    return commands;
}

}  // namespace vireth::tool
