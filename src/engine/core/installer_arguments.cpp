#include "engine/core/installer_arguments.h"

#include <optional>
#include <string_view>

#include "engine/core/utf8.h"
#include "platform/ascii_case.h"

namespace vireth {

namespace {

bool is_one_of(std::string_view argument, std::initializer_list<std::string_view> names) {
    const std::string lower = platform::ascii_lower_case(argument);
    for (const std::string_view name : names) {
        if (lower == name) {
            return true;
        }
    }
    return false;
}

// The value of an option given as `NAME VALUE` or `NAME=VALUE` (for each of `names`); nothing
// when `arguments[index]` is not the option. `index` moves past a separate value.
std::optional<std::string> option_value(const std::vector<std::string>& arguments,
                                        std::size_t& index,
                                        std::initializer_list<std::string_view> names,
                                        bool& missing) {
    const std::string& argument = arguments[index];
    for (const std::string_view name : names) {
        const std::string lower = platform::ascii_lower_case(argument);
        if (lower == name) {
            if (index + 1 >= arguments.size() || arguments[index + 1].empty()) {
                missing = true;
                return std::string();
            }
            return arguments[++index];
        }
        if (lower.size() > name.size() + 1 && lower.starts_with(name) &&
            lower[name.size()] == '=') {
            return argument.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

InstallerArguments parse_installer_arguments(const std::vector<std::string>& arguments) {
    InstallerArguments parsed;
    std::vector<std::string> unknown;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        bool missing = false;
        if (is_one_of(argument, {"--unattended", "--silent", "/s", "/silent", "/verysilent"})) {
            parsed.unattended = true;
        } else if (is_one_of(argument, {"--help", "-h", "/?", "/help"})) {
            parsed.help = true;
        } else if (auto log = option_value(arguments, index, {"--log", "/log"}, missing)) {
            if (missing) {
                parsed.error = argument + " needs the log file's path";
                return parsed;
            }
            parsed.log_file = utf8_to_path(*log);
        } else if (auto source = option_value(arguments, index, {"--source", "/source"}, missing)) {
            if (missing) {
                parsed.error = argument + " needs the folder that holds the archives";
                return parsed;
            }
            parsed.source_folder = utf8_to_path(*source);
        } else {
            unknown.push_back(argument);
        }
    }
    if (parsed.unattended && !unknown.empty()) {
        parsed.error = "unknown argument " + unknown.front();
    }
    return parsed;
}

std::string installer_usage_text() {
    return "Usage: vireth-installer [--unattended] [--log PATH] [--source DIR]\n"
           "\n"
           "Without --unattended the installer opens its window.\n"
           "\n"
           "  --unattended, /S    check this computer, install what is missing and exit,\n"
           "                      without a window or any question (also /SILENT,\n"
           "                      /VERYSILENT, --silent)\n"
           "  --log PATH          write the log to PATH instead of the game folder's\n"
           "                      Vireth_Installer.log (also /LOG=PATH)\n"
           "  --source DIR        take vcredist.zip, directx.zip and virethclient.zip from\n"
           "                      DIR (a folder or network share) instead of downloading\n"
           "                      them; one DIR lacks is downloaded\n"
           "  --help, /?          print this text\n"
           "\n"
           "Exit codes:\n"
           "  0  every requirement is met: the game is ready to play\n"
           "  1  a check or an install step failed (the log says which and why)\n"
           "  2  the command line could not be understood\n"
           "  3  another installer is already working in this game folder\n"
           "  4  administrator rights are needed (run it elevated, or set require_admin\n"
           "     to false in config.json)\n";
}

}  // namespace vireth
