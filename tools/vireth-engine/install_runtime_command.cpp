// vireth-engine install-runtime vcredist|directx BASEDIR [--log-dir DIR]: the install
// sequence's step for one runtime, with BASEDIR/config.json as the installer reads it:
// download, extract into its folder, run its batch file, clean up.

#include <filesystem>
#include <iostream>

#include "command_line.h"
#include "engine/cleanup.h"
#include "engine/logger.h"
#include "engine/runtime_install.h"
#include "engine/utf8.h"
#include "interrupt.h"

namespace vireth::tool {

int run_install_runtime_command(const std::vector<std::string>& arguments) {
    const ParsedArguments parsed = parse_arguments(arguments, {"--log-dir"}, 2);
    const RuntimeComponent* component = find_runtime_component(parsed.positional[0]);
    if (!component) {
        throw UsageError("the runtime is vcredist or directx, not " + parsed.positional[0]);
    }
    open_log(parsed);
    const std::filesystem::path base_dir =
        std::filesystem::absolute(utf8_to_path(parsed.positional[1]));
    const std::optional<ConfigMap> config = load_base_config(base_dir, "install-runtime");
    if (!config) {
        return 1;
    }
    const Outcome outcome = install_runtime(*component, base_dir, *config, {}, stop_on_interrupt());
    if (interrupted()) {
        // The archive and folder of the stopped step, unless its batch file still runs.
        cleanup::cleanup_runtime(base_dir, *config, *component);
    }
    std::cout << "result: " << bool_text(outcome.success) << '\n';
    if (!outcome.success) {
        std::cout << "error: " << outcome.error << '\n';
    }
    return outcome.success ? 0 : 1;
}

}  // namespace vireth::tool
