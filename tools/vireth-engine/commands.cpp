#include "commands.h"

namespace vireth::tool {

// Each subcommand lives in a file of its own and is listed here.
// The transfer subcommands need libcurl and libzip, which the core-only build leaves out.
#ifdef VIRETH_TOOL_TRANSFER_COMMANDS
int run_download(const std::vector<std::string>& arguments);
int run_extract(const std::vector<std::string>& arguments);
#endif

int run_checks_command(const std::vector<std::string>& arguments);
int run_find_game_command(const std::vector<std::string>& arguments);

const std::vector<Command>& all_commands() {
    static const std::vector<Command> commands = {
        {"checks", "BASEDIR [--log-dir DIR]", run_checks_command},
        {"find-game", "BASEDIR [--log-dir DIR]", run_find_game_command},
#ifdef VIRETH_TOOL_TRANSFER_COMMANDS
        {"download", "URL DEST [--sha256 HEX] [--timeout S] [--log-dir DIR]", &run_download},
        {"extract", "ZIP DIR [--log-dir DIR]", &run_extract},
#endif
    };
    return commands;
}

}  // namespace vireth::tool
