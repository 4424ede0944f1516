// vireth-engine cleanup BASEDIR [--log-dir DIR]: removes the installer's temporary files as the
// window does when it closes, and prints what was removed and what is left.

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "engine/core/installer_settings.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/runtime/runtime_public.h"

namespace vireth::tool {

namespace {

// Nothing is removed until the settings have loaded and the folder's lock is held; failing either
// gives exit code 1 before anything is listed. The lock object stays in scope to the end, so it
// covers the removal and both listings.
int run_cleanup(const BaseDirArguments& arguments) {
    open_log(arguments.log_dir);
    const std::filesystem::path base_dir = absolute_path(arguments.base_dir);
    const std::optional<InstallerSettings> settings = load_base_settings(base_dir, "cleanup");
    if (!settings) {
        return 1;
    }
    const auto lock = lock_game_folder(base_dir, "cleanup");
    if (!lock) {
        return 1;
    }
    // Listed before the removal, since the second list alone could not name what has gone. With A
    // and B here and only B in `left`, the output is "removed: A", "left: B" and a False result,
    // with exit code 1.
    const auto before = cleanup::get_cleanup_targets(base_dir, *settings);
    cleanup::full_cleanup(base_dir, *settings);
    const auto left = cleanup::get_cleanup_targets(base_dir, *settings);
    for (const auto& target : before) {
        const bool stayed = std::find(left.begin(), left.end(), target) != left.end();
        std::cout << (stayed ? "left: " : "removed: ") << path_to_utf8(target) << '\n';
    }
    std::cout << "result: " << bool_text(left.empty()) << '\n';
    return left.empty() ? 0 : 1;
}

}  // namespace

CommandRun define_cleanup_command(CLI::App& command) {
    command.footer("Prints each target as 'removed: PATH' or 'left: PATH', then the result.");
    const auto arguments = add_base_dir_arguments(command);
    return [arguments] { return run_cleanup(*arguments); };
}

}  // namespace vireth::tool
