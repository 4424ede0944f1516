// vireth-engine launch BASEDIR [--log-dir DIR]: starts the game as the "Launch Game" button does;
// the game runs on after this command has ended.

#include <filesystem>
#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "engine/core/logger.h"
#include "engine/runtime/runtime_public.h"

namespace vireth::tool {

namespace {

int run_launch(const BaseDirArguments& arguments) {
    open_log(arguments.log_dir);
    const std::filesystem::path base_dir = absolute_path(arguments.base_dir);
    const bool launched = launch_game(base_dir);
    std::cout << "result: " << bool_text(launched) << '\n';
    return launched ? 0 : 1;
}

}  // namespace

CommandRun define_launch_command(CLI::App& command) {
    command.footer("The game runs on after this command has ended.");
    const auto arguments = add_base_dir_arguments(command);
    return [arguments] { return run_launch(*arguments); };
}

}  // namespace vireth::tool
