#pragma once
// Runs a program with a controlled environment and collects its exit code and standard output.

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace vireth::test_support {

struct ProcessResult {
    int exit_code = -1;
    std::string output;
};

inline std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs a shell command line, collecting its standard output and exit code.
inline ProcessResult run_shell_command(const std::string& command) {
    ProcessResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    std::array<char, 4096> buffer{};
    while (std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        result.output.append(buffer.data(), count);
    }
    const int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// `environment` holds NAME=VALUE settings; the display variables are always removed so that no
// message box can wait for a click.
// The command that runs `program` without a display, standard input from nowhere and
// `redirection` appended ("2>/dev/null", "2>&1").
inline std::string program_command(const std::filesystem::path& program,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment,
                                   const std::string& redirection) {
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";
    for (const std::string& setting : environment) {
        command += " " + shell_quote(setting);
    }
    command += " " + shell_quote(program.string());
    for (const std::string& argument : arguments) {
        command += " " + shell_quote(argument);
    }
    return command + " </dev/null " + redirection;
}

// Standard output only.
inline ProcessResult run_program(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments = {},
                                 const std::vector<std::string>& environment = {}) {
    return run_shell_command(program_command(program, arguments, environment, "2>/dev/null"));
}

// Standard output and standard error, in the order written.
inline ProcessResult run_program_with_errors(const std::filesystem::path& program,
                                             const std::vector<std::string>& arguments = {},
                                             const std::vector<std::string>& environment = {}) {
    return run_shell_command(program_command(program, arguments, environment, "2>&1"));
}

// Starts the installer's window on the offscreen platform, waits until `log_path` holds `text`
// (or `seconds` pass, or the program ends), then ends the process. The window has no other way
// out in a test that cannot click; what it logged and printed up to then is the result.
// `environment` holds further NAME=VALUE settings.
inline ProcessResult run_window_until_logged(const std::filesystem::path& program,
                                             const std::filesystem::path& log_path,
                                             const std::string& text, int seconds = 20,
                                             const std::vector<std::string>& environment = {}) {
    std::string settings;
    for (const std::string& setting : environment) {
        settings += shell_quote(setting) + " ";
    }
    const std::string script =
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen " + settings +
        shell_quote(program.string()) + " </dev/null 2>/dev/null & pid=$!; " + "for i in $(seq " +
        std::to_string(seconds * 10) + "); do " + "grep -qF " + shell_quote(text) + " " +
        shell_quote(log_path.string()) +
        " 2>/dev/null && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done; " +
        "kill $pid 2>/dev/null; wait $pid";
    return run_shell_command("sh -c " + shell_quote(script));
}

// The same, until the log says the event loop is running.
inline ProcessResult run_window_until_displayed(const std::filesystem::path& program,
                                                const std::filesystem::path& log_path,
                                                int seconds = 20,
                                                const std::vector<std::string>& environment = {}) {
    return run_window_until_logged(program, log_path, "entering event loop", seconds, environment);
}

}  // namespace vireth::test_support
