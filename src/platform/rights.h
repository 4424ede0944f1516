#pragma once
// Administrator rights: asking for them, and starting a program elevated.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vireth::platform {

// ---------------------------------------------------------------------------------------------
// Administrator rights.

struct AdminQuery {
    bool is_admin = false;
    std::string error;  // set when the question could not be asked at all
    // Which rule decided and what it found, for the log; empty where the system's own answer
    // needs no explaining (Windows).
    std::string rule;
    // Without rights: what the user can do about it, where an elevated relaunch would not help
    // (Linux). Empty when relaunching elevated is the way.
    std::string remedy;
};

// Windows: IsUserAnAdmin. Linux, where the system the installer changes is the Wine prefix:
// root is an administrator; otherwise the user is one of a prefix that they own and whose
// folder, system folder and registry files they can write, and also while no prefix exists
// yet (nothing to protect; the requirement check says how to make one).
AdminQuery query_admin_rights();

// What became of an elevated start: handed to the system (which then asks the user), or not,
// with the system's code for why (Windows: ShellExecuteW's value, 32 or less on failure).
struct ElevatedStart {
    bool handed_over = false;
    std::int64_t code = 0;
};

// Hands an elevated start of `executable` with the parameter text (arguments each enclosed in
// double quotation marks, separated by blanks) to the shell: ShellExecuteW with "runas". On
// Linux nothing is started and the answer is a failure with code 31 (see query_admin_rights: a
// root instance cannot use the user's prefix, since Wine refuses a prefix that the running user
// does not own).
ElevatedStart start_elevated(const std::filesystem::path& executable, std::string_view parameters);

}  // namespace vireth::platform
