#pragma once
// Administrator rights: whether this process holds them, and handing an elevated copy of the
// installer, with the same arguments, to the Windows shell.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vireth {

// The answer to the rights question, with what the user can do without them.
struct AdminRights {
    bool is_admin = false;
    // Without rights, where relaunching elevated would not help (Linux, where the rights are
    // those over the Wine prefix): what the user can do instead. Empty otherwise.
    std::string remedy;
};

// Asks whether the process has administrator rights and logs which rule decided, where the
// platform names one. A question that cannot be asked at all is logged as a warning and counts
// as no rights.
AdminRights ask_admin_rights();

// ask_admin_rights(), the flag alone.
bool is_running_as_admin();

// Hands an elevated start of this executable, with this process's arguments, to the shell.
// True when the shell took it over; the new instance runs on its own.
bool relaunch_as_admin();

// One argument enclosed in double quotation marks so that the Windows command-line splitter
// (CommandLineToArgvW, the C runtime) gives it back unchanged: a quotation mark inside it is
// escaped, and backslashes are doubled where they come before a quotation mark, its own or
// the closing one.
std::string quote_command_line_argument(std::string_view argument);

// The parameter text of the elevated start: every argument quoted, joined by single blanks;
// empty when there are none. `arguments` excludes the program itself.
std::string relaunch_parameters(const std::vector<std::string>& arguments);

// Tests stand in for the system's answers through these; an empty function restores the
// platform's own.
using AdminRightsProbe = std::function<platform::AdminQuery()>;
using ElevatedStarter = std::function<platform::ElevatedStart(
    const std::filesystem::path& executable, std::string_view parameters)>;
void set_admin_rights_probe(AdminRightsProbe probe);
void set_elevated_starter(ElevatedStarter starter);

}  // namespace vireth
