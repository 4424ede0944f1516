#include "commands.h"

namespace vireth::tool {

// Each subcommand lives in a file of its own and is listed here.
// The transfer subcommands need libcurl and libzip, which the core-only build leaves out.
#ifdef VIRETH_TOOL_TRANSFER_COMMANDS
int run_download(const std::vector<std::string>& arguments);
int run_extract(const std::vector<std::string>& arguments);
int run_install_client_command(const std::vector<std::string>& arguments);
int run_install_runtime_command(const std::vector<std::string>& arguments);
#endif

int run_checks_command(const std::vector<std::string>& arguments);
int run_find_game_command(const std::vector<std::string>& arguments);
int run_batch_command(const std::vector<std::string>& arguments);
int run_cleanup_command(const std::vector<std::string>& arguments);
int run_launch_command(const std::vector<std::string>& arguments);

const std::vector<Command>& all_commands() {
    static const std::vector<Command> commands = {
        {"checks", "BASEDIR [--log-dir DIR]", run_checks_command},
        {"find-game", "BASEDIR [--log-dir DIR]", run_find_game_command},
        {"run-batch", "PATH [--timeout S] [--log-dir DIR]", run_batch_command},
        {"cleanup", "BASEDIR [--log-dir DIR]", run_cleanup_command},
        {"launch", "BASEDIR [--log-dir DIR]", run_launch_command},
#ifdef VIRETH_TOOL_TRANSFER_COMMANDS
        {"download", "URL DEST [--sha256 HEX] [--timeout S] [--log-dir DIR]", &run_download},
        {"extract", "ZIP DIR [--log-dir DIR]", &run_extract},
        {"install-client", "URL BASEDIR [--sha256 HEX] [--log-dir DIR]",
         &run_install_client_command},
        {"install-runtime", "vcredist|directx BASEDIR [--log-dir DIR]",
         &run_install_runtime_command},
#endif
    };
    return commands;
}

}  // namespace vireth::tool
