// vireth-engine checks BASEDIR [--log-dir DIR]: the requirement checks as the installer runs
// them, one line per requirement.

#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "engine/core/installer_settings.h"
#include "engine/requirements/requirements_public.h"

namespace vireth::tool {

namespace {

// The lines follow the order of ALL_REQUIREMENTS. An unusable config.json ends the run before any
// check, with the reason on standard error, so exit code 1 without a single line here means that
// the settings failed to load.
int run_checks(const BaseDirArguments& arguments) {
    open_log(arguments.log_dir);
    const std::filesystem::path base_dir = absolute_path(arguments.base_dir);
    const std::optional<InstallerSettings> settings = load_base_settings(base_dir, "checks");
    if (!settings) {
        return 1;
    }
    const CheckResults results = run_all_checks(*settings, base_dir);
    for (const Requirement requirement : ALL_REQUIREMENTS) {
        const CheckResult& result = results[requirement];
        std::cout << requirement_info(requirement).key << ": " << status_key(result.status);
        if (!result.details.empty()) {
            std::cout << ": " << result.details;
        }
        std::cout << '\n';
    }
    return all_checks_passed(results) ? 0 : 1;
}

}  // namespace

CommandRun define_checks_command(CLI::App& command) {
    command.footer("Exit code 0 when every requirement is met, 1 otherwise.");
    const auto arguments = add_base_dir_arguments(command);
    // The shared pointer is copied into the returned function: parsing the command line writes
    // into the struct, and the function reads it afterwards, when this scope is long gone.
    return [arguments] { return run_checks(*arguments); };
}

}  // namespace vireth::tool
