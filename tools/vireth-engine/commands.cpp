#include "commands.h"

namespace vireth::tool {

// Each subcommand lives in a file of its own and is listed here.

const std::vector<Command>& all_commands() {
    static const std::vector<Command> commands = {};
    return commands;
}

}  // namespace vireth::tool
