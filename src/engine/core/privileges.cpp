#include "engine/core/privileges.h"

#include <exception>

#include "engine/core/logger.h"
#include "engine/core/seam.h"
#include "engine/core/utf8.h"

namespace vireth {

namespace {

Seam<AdminRightsProbe>& admin_rights_seam() {
    static Seam<AdminRightsProbe> seam;
    return seam;
}

Seam<ElevatedStarter>& elevated_start_seam() {
    static Seam<ElevatedStarter> seam;
    return seam;
}

platform::AdminQuery query_platform_admin_rights() {
    return admin_rights_seam().call(platform::query_admin_rights);
}

platform::ElevatedStart start_elevated(const std::filesystem::path& executable,
                                       std::string_view parameters) {
    return elevated_start_seam().call(platform::start_elevated, executable, parameters);
}

}  // namespace

AdminRights ask_admin_rights() {
    platform::AdminQuery query;
    try {
        query = query_platform_admin_rights();
    } catch (...) {
        query.error = describe_failure(std::current_exception()).description;
    }
    if (!query.error.empty()) {
        get_logger()->warn("Failed to check admin status: {}", query.error);
        return {};
    }
    if (!query.rule.empty()) {
        get_logger()->info("Administrator rule: {}", query.rule);
    }
    if (!query.is_admin && !query.remedy.empty()) {
        get_logger()->warn("{}", query.remedy);
    }
    return {query.is_admin, query.is_admin ? std::string() : query.remedy};
}

bool is_running_as_admin() {
    return ask_admin_rights().is_admin;
}

std::string quote_command_line_argument(std::string_view argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // 2n+1 backslashes and a quotation mark read back as n backslashes and the mark.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
    }
    // Doubled, so that the closing quotation mark still closes.
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

std::string relaunch_parameters(const std::vector<std::string>& arguments) {
    std::string parameters;
    for (const std::string& argument : arguments) {
        if (!parameters.empty()) {
            parameters += ' ';
        }
        parameters += quote_command_line_argument(argument);
    }
    return parameters;
}

bool relaunch_as_admin() {
    const auto logger = get_logger();
    try {
        const std::filesystem::path executable = platform::executable_path();
        std::vector<std::string> arguments = platform::process_arguments();
        if (!arguments.empty()) {
            arguments.erase(arguments.begin());
        }
        const std::string parameters = relaunch_parameters(arguments);
        logger->info("Attempting to relaunch as administrator: {}", path_to_utf8(executable));
        const platform::ElevatedStart started = start_elevated(executable, parameters);
        if (started.handed_over) {
            logger->info("Successfully initiated relaunch as administrator");
            return true;
        }
        logger->error("Failed to relaunch as administrator (error code: {})", started.code);
        return false;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        log_with_trace(
            LogLevel::ERROR,
            "Error relaunching as administrator: " + describe_failure(failure).description,
            failure);
        return false;
    }
}

void set_admin_rights_probe(AdminRightsProbe probe) {
    admin_rights_seam().replace(std::move(probe));
}

void set_elevated_starter(ElevatedStarter starter) {
    elevated_start_seam().replace(std::move(starter));
}

}  // namespace vireth
