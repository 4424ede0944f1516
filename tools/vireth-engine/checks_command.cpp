// vireth-engine checks BASEDIR [--log-dir DIR]: the requirement checks as the installer runs
// them, one line per requirement.

#include <iostream>

#include "command_line.h"
#include "engine/config_loader.h"
#include "engine/system_checks.h"
#include "engine/utf8.h"

namespace vireth::tool {

namespace {

// The status as the check's log line writes it.
const char* status_text(CheckStatus status) {
    switch (status) {
        case CheckStatus::OK:
            return "OK";
        case CheckStatus::MISSING:
            return "MISSING";
        case CheckStatus::ERROR:
            return "ERROR";
        case CheckStatus::WAITING:
            break;
    }
    return "WAITING";
}

}  // namespace

int run_checks_command(const std::vector<std::string>& arguments) {
    const ParsedArguments parsed = parse_arguments(arguments, {"--log-dir"}, 1);
    open_log(parsed);
    const std::filesystem::path base_dir =
        std::filesystem::absolute(utf8_to_path(parsed.positional[0]));
    const std::optional<ConfigMap> loaded = load_base_config(base_dir, "checks");
    if (!loaded) {
        return 1;
    }
    const ConfigMap& config = *loaded;
    const CheckResults results = run_all_checks(config, base_dir);
    for (const auto& [key, result] : results) {
        std::cout << key << ": " << status_text(result.status);
        if (!result.details.empty()) {
            std::cout << ": " << result.details;
        }
        std::cout << '\n';
    }
    return all_checks_passed(results) ? 0 : 1;
}

}  // namespace vireth::tool
