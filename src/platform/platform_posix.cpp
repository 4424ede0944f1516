// POSIX side of the platform layer. On Linux, Wine plays the part of Windows. The display probe
// lives in display_posix.cpp; starting and waiting for children in posix_process.cpp.

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <thread>

#include "platform/ascii_case.h"
#include "platform/platform.h"
#include "platform/posix_output.h"
#include "platform/posix_process.h"
#include "platform/reg_export.h"
#include "platform/second_counter.h"

namespace vireth::platform {

std::filesystem::path executable_path() {
    return std::filesystem::canonical("/proc/self/exe");
}

std::vector<std::string> process_arguments() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string raw{std::istreambuf_iterator<char>(cmdline), {}};
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    while (start < raw.size()) {
        const auto end = raw.find('\0', start);
        const auto stop = end == std::string::npos ? raw.size() : end;
        arguments.emplace_back(raw.substr(start, stop - start));
        start = stop + 1;
    }
    return arguments;
}

bool standard_error_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void set_environment_variable(std::string_view name, std::string_view value) {
    if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
        throw std::system_error(errno, std::generic_category(), "setenv");
    }
}

DpiAwareness make_process_dpi_aware() {
    // Neither shcore nor user32 exists here; the toolkit handles scaling on its own.
    return DpiAwareness::UNAVAILABLE;
}

std::vector<std::string> split_command_line(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    bool in_argument = false;
    int quote_count = 0;  // 1 inside a quoted part; counts runs of marks as Windows does
    std::size_t backslashes = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if ((c == ' ' || c == '\t') && quote_count == 0) {
            if (in_argument) {
                arguments.push_back(std::move(current));
                current.clear();
                in_argument = false;
            }
            backslashes = 0;
            ++i;
            continue;
        }
        in_argument = true;
        if (c == '\\') {
            current += c;
            ++backslashes;
            ++i;
            continue;
        }
        if (c != '"') {
            current += c;
            backslashes = 0;
            ++i;
            continue;
        }
        current.resize(current.size() - backslashes / 2);
        if (backslashes % 2 == 0) {
            ++quote_count;
        } else {
            current.back() = '"';
        }
        backslashes = 0;
        ++i;
        // In a run of marks every third one is literal and leaves the quoted part.
        while (i < text.size() && text[i] == '"') {
            if (++quote_count == 3) {
                current += '"';
                quote_count = 0;
            }
            ++i;
        }
        if (quote_count == 2) {
            quote_count = 0;
        }
    }
    if (in_argument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

}  // namespace vireth::platform

// ---------------------------------------------------------------------------------------------
// Wine as this system's Windows.

namespace vireth::platform {

namespace {

using posix::end_process_tree;
using posix::environment_text;
using posix::errno_text;
using posix::find_on_path;
using posix::is_permission_error;
using posix::kill_and_reap;
using posix::OutputFile;
using posix::read_whole;
using posix::ScratchFolder;
using posix::spawn;
using posix::SpawnRequest;
using posix::start_in_new_session;
using posix::wait_for_child;
using posix::WaitOutcome;

std::filesystem::path wine_prefix() {
    const std::string configured = environment_text("WINEPREFIX");
    if (!configured.empty()) {
        return configured;
    }
    return std::filesystem::path(environment_text("HOME")) / ".wine";
}

// A prefix exists once Wine has written its registry; anything less and the next `wine`
// command would set one up, which a read must never cause.
bool wine_prefix_exists() {
    std::error_code ignored;
    return std::filesystem::is_regular_file(wine_prefix() / "system.reg", ignored);
}

// Wine serves a prefix only to the user who owns its folder, root included ("is not owned by
// you"); the owner's user id when that is someone else.
std::optional<uid_t> foreign_prefix_owner() {
    struct stat information {};
    if (::stat(wine_prefix().c_str(), &information) != 0 || information.st_uid == ::getuid()) {
        return std::nullopt;
    }
    return information.st_uid;
}

// Wine writes the prefix's architecture into the head of its registry: "#arch=win32" or
// "#arch=win64".
bool is_32bit_prefix() {
    std::ifstream registry(wine_prefix() / "system.reg");
    std::string line;
    for (int read = 0; read < 10 && std::getline(registry, line); ++read) {
        if (line.rfind("#arch=", 0) == 0) {
            return line.rfind("#arch=win32", 0) == 0;
        }
    }
    return false;
}

// Why Wine cannot play Windows for this game right now, with what would mend it; empty when
// it can.
std::string wine_unavailable_reason() {
    const std::string prefix = wine_prefix().string();
    if (!find_on_path("wine")) {
        return "Wine is not installed (no wine on the PATH); install Wine 8 or newer with its "
               "64-bit part (Debian, Ubuntu: sudo apt install wine wine64)";
    }
    if (!wine_prefix_exists()) {
        return "the Wine prefix " + prefix +
               " does not exist yet; create it with: WINEPREFIX=" + prefix + " wineboot -i";
    }
    if (const auto owner = foreign_prefix_owner()) {
        return "the Wine prefix " + prefix + " belongs to another user (user id " +
               std::to_string(*owner) +
               "), and Wine serves a prefix to its owner only; use a prefix of your own: "
               "WINEPREFIX=$HOME/.wine-vireth wineboot -i";
    }
    if (is_32bit_prefix()) {
        return "the Wine prefix " + prefix +
               " is a 32-bit prefix, and the game needs a 64-bit one; create one with: "
               "WINEARCH=win64 WINEPREFIX=" +
               prefix + "64 wineboot -i, and start the installer with that WINEPREFIX";
    }
    return {};
}

// The Windows form of a Linux path, through the prefix's drive that maps the file system root
// (Z: in every prefix Wine creates).
std::optional<std::string> windows_path_of(const std::filesystem::path& path) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(wine_prefix() / "dosdevices", error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 2 || name[1] != ':' || !entry.is_symlink(error)) {
            continue;
        }
        if (std::filesystem::read_symlink(entry.path(), error) == "/") {
            std::string windows = std::string(1, static_cast<char>(std::toupper(name[0]))) + ":";
            for (char c : path.string()) {
                windows += c == '/' ? '\\' : c;
            }
            return windows;
        }
    }
    return std::nullopt;
}

// The message a Wine tool printed for its failure: its "reg: ..." line, else its last line.
std::string tool_message(const std::string& output) {
    std::string last;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        std::string line = output.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line.rfind("reg: ", 0) == 0) {
            return line.substr(5);
        }
        if (!line.empty()) {
            last = line;
        }
        start = end + 1;
    }
    return last;
}

std::string machine_name_for_windows(std::string machine) {
    if (machine == "x86_64" || machine == "amd64") {
        return "AMD64";
    }
    if (machine == "aarch64" || machine == "arm64") {
        return "ARM64";
    }
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") {
        return "x86";
    }
    if (machine.rfind("arm", 0) == 0) {
        return "ARM";
    }
    return machine;
}

}  // namespace

bool registry_available() {
    return wine_unavailable_reason().empty();
}

std::string registry_unavailable_reason() {
    return wine_unavailable_reason();
}

RegistryReadResult read_local_machine_value(std::string_view key_path, std::string_view value_name,
                                            RegistryView view, std::chrono::milliseconds time_limit,
                                            const StopRequested& stop_requested) {
    RegistryReadResult result;
    try {
        if (std::string reason = wine_unavailable_reason(); !reason.empty()) {
            result.error = reason;
            return result;
        }
        ScratchFolder scratch;
        const std::filesystem::path export_file = scratch.path() / "key.reg";
        const auto windows_export_file = windows_path_of(export_file);
        if (!windows_export_file) {
            result.error = "The Wine prefix has no drive for the file system root";
            return result;
        }
        SpawnRequest request;
        request.arguments = {find_on_path("wine")->string(),
                             "reg",
                             "export",
                             "HKEY_LOCAL_MACHINE\\" + std::string(key_path),
                             *windows_export_file,
                             view == RegistryView::BITS_64 ? "/reg:64" : "/reg:32",
                             "/y"};
        request.working_dir = "/";
        request.stdout_path = scratch.path() / "output.txt";
        request.stderr_path = scratch.path() / "errors.txt";
        const pid_t pid = spawn(request);
        if (pid < 0) {
            result.error = errno_text(-pid);
            return result;
        }
        const WaitOutcome outcome =
            wait_for_child(pid, std::chrono::steady_clock::now() + time_limit, stop_requested);
        if (!outcome.ended) {
            // Only the tool is ended; an unresponsive wineserver is left for `wineserver -k`.
            kill_and_reap(pid);
            result.stopped = outcome.stopped;
            result.timed_out = !outcome.stopped;
            result.error = outcome.stopped ? std::string("stopped while waiting for Wine's reg")
                                           : "Wine's reg did not answer within " +
                                                 std::to_string(time_limit.count()) + " ms";
            return result;
        }
        if (outcome.wait_error != 0) {
            result.error = errno_text(outcome.wait_error);
            return result;
        }
        const int exit_code = WIFEXITED(outcome.status) ? WEXITSTATUS(outcome.status) : -1;
        if (exit_code != 0) {
            result.error = tool_message(read_whole(request.stderr_path));
            if (result.error.empty()) {
                result.error = tool_message(read_whole(request.stdout_path));
            }
            if (result.error.empty()) {
                result.error = "reg export ended with exit code " + std::to_string(exit_code);
            }
            return result;
        }
        const reg_export::KeyValues values = reg_export::parse_first_key(read_whole(export_file));
        const auto found = values.find(ascii_lower_case(value_name));
        if (found == values.end()) {
            result.error = "The system cannot find the file specified.";
            return result;
        }
        result.value = found->second;
    } catch (const std::exception& failure) {
        result.error = failure.what();
    }
    return result;
}

std::string native_architecture_name() {
    utsname names{};
    if (::uname(&names) != 0) {
        return {};
    }
    return machine_name_for_windows(names.machine);
}

int pointer_width_bits() {
    return static_cast<int>(sizeof(void*) * 8);
}

std::filesystem::path system_root() {
    const std::string configured = environment_text("SystemRoot");
    if (!configured.empty()) {
        return configured;
    }
    if (wine_prefix_exists()) {
        return wine_prefix() / "drive_c" / "windows";
    }
    return "C:\\Windows";
}

std::string file_name_key(std::string_view path) {
    // Linux's file systems tell "Data" from "data".
    return std::string(path);
}

std::optional<std::filesystem::path> find_entry_ignoring_case(const std::filesystem::path& folder,
                                                              std::string_view name) {
    std::error_code error;
    const std::filesystem::path exact = folder / name;
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, error))) {
        return exact;
    }
    const std::string wanted = ascii_lower_case(name);
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        if (ascii_lower_case(entries->path().filename().string()) == wanted) {
            return entries->path();
        }
    }
    return std::nullopt;
}

namespace {

// The parts of a prefix that the installer's work changes: the runtime installers write the
// system folder and the registry, which wineserver saves by renaming a new file into the
// prefix's folder.
std::vector<std::filesystem::path> prefix_parts_to_write() {
    const std::filesystem::path prefix = wine_prefix();
    std::vector<std::filesystem::path> parts = {prefix};
    if (auto system = find_entry_ignoring_case(prefix / "drive_c" / "windows", "system32")) {
        parts.push_back(*system);
    }
    for (const char* registry_file : {"system.reg", "user.reg", "userdef.reg"}) {
        std::error_code ignored;
        if (std::filesystem::exists(prefix / registry_file, ignored)) {
            parts.push_back(prefix / registry_file);
        }
    }
    return parts;
}

std::string user_name() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) {
        return entry->pw_name;
    }
    return std::to_string(::getuid());
}

std::string prefix_remedy(const std::string& problem) {
    const std::string prefix = wine_prefix().string();
    return "Wine plays Windows here, and the Wine prefix " + prefix +
           " is the system the installer changes, but " + problem +
           ". Use a prefix of your own: WINEPREFIX=$HOME/.wine-vireth wineboot -i, then start "
           "the installer with that WINEPREFIX. Or make this one yours: sudo chown -R " +
           user_name() + ": " + prefix;
}

}  // namespace

AdminQuery query_admin_rights() {
    AdminQuery query;
    if (::geteuid() == 0) {
        query.is_admin = true;
        query.rule = "the effective user is root";
        return query;
    }
    const std::string prefix = wine_prefix().string();
    if (!wine_prefix_exists()) {
        query.is_admin = true;
        query.rule = "there is no Wine prefix at " + prefix +
                     " yet, so there is nothing to protect; the requirement check says how to "
                     "create one";
        return query;
    }
    if (const auto owner = foreign_prefix_owner()) {
        query.rule = "the Wine prefix " + prefix + " belongs to another user (user id " +
                     std::to_string(*owner) + "), and Wine serves a prefix to its owner only";
        query.remedy = prefix_remedy("it belongs to another user");
        return query;
    }
    for (const std::filesystem::path& part : prefix_parts_to_write()) {
        if (::faccessat(AT_FDCWD, part.c_str(), W_OK, AT_EACCESS) != 0) {
            const std::string why = errno_text(errno);
            query.rule = "this user cannot write " + part.string() + " of the Wine prefix " +
                         prefix + " (" + why + ")";
            query.remedy = prefix_remedy("you cannot write " + part.string());
            return query;
        }
    }
    query.is_admin = true;
    query.rule = "this user owns the Wine prefix " + prefix +
                 " and can write its folder, system folder and registry files";
    return query;
}

ElevatedStart start_elevated(const std::filesystem::path& /*executable*/,
                             std::string_view /*parameters*/) {
    // No elevated instance could use the user's prefix: Wine refuses a prefix that the running
    // user does not own, root included, and a prefix that root owns is one the user's game
    // could never run in. So the administrator dialog offers no relaunch here
    // (query_admin_rights gives a remedy instead); asked all the same, nothing is started and
    // the answer is a failure.
    constexpr std::int64_t NOTHING_CAN_ELEVATE = 31;  // ShellExecute's SE_ERR_NOASSOC
    return {false, NOTHING_CAN_ELEVATE};
}

// Wine rebuilds the Windows command line from its own arguments and escapes every quotation
// mark in them, so cmd cannot be handed the command's own quotation marks directly. It gets them
// through a variable of its environment instead: cmd expands %VIRETH_INTERPRETER_COMMAND% on
// its command line before it parses it, so the text is parsed exactly as written, quotation
// marks protecting blanks, &, ^, ( and ) as they do on Windows.
constexpr const char* INTERPRETER_COMMAND_VARIABLE = "VIRETH_INTERPRETER_COMMAND";

// By its full path, so that a cmd.exe lying in the working directory is never the one run.
constexpr const char* INTERPRETER_PROGRAM = "C:\\windows\\system32\\cmd.exe";

namespace {

// The Windows program a process of Wine's loader runs, in lower case; empty for any other
// process. Wine shows the program as the loader's first argument; either alone is easy for any
// process of the user to copy.
std::string windows_program_of(pid_t pid) {
    const std::filesystem::path process = std::filesystem::path("/proc") / std::to_string(pid);
    std::error_code error;
    const std::string loader = std::filesystem::read_symlink(process / "exe", error).filename();
    if (error || !loader.starts_with("wine")) {
        return {};
    }
    const std::string arguments = posix::read_whole(process / "cmdline");
    return ascii_lower_case(std::string_view(arguments).substr(0, arguments.find('\0')));
}

// The first program of a Wine session starts the prefix's own services (the desktop, the service
// manager and what it runs), and they inherit its environment, the run's mark included. They
// belong to the prefix, not to the run: ending them with it leaves the session's next program
// without a desktop, and Wine then fails to start it.
bool is_wine_session_service(pid_t pid) {
    static const std::set<std::string, std::less<>> SERVICES = {
        "c:\\windows\\system32\\explorer.exe",   "c:\\windows\\system32\\services.exe",
        "c:\\windows\\system32\\winedevice.exe", "c:\\windows\\system32\\plugplay.exe",
        "c:\\windows\\system32\\svchost.exe",    "c:\\windows\\system32\\rpcss.exe",
        "c:\\windows\\system32\\wineboot.exe"};
    return SERVICES.contains(windows_program_of(pid));
}

// Marks every process of one run in its environment, for end_process_tree: this process's id and
// a count of its runs.
std::string run_mark() {
    static std::atomic<std::uint64_t> runs{0};
    return "VIRETH_INSTALLER_RUN=" + std::to_string(::getpid()) + "." + std::to_string(++runs);
}

ProcessRunResult wait_for_interpreter(pid_t pid, const std::string& mark,
                                      const CommandInterpreterRun& run) {
    ProcessRunResult result;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (run.timeout) {
        deadline = std::chrono::steady_clock::now() + *run.timeout;
    }
    SecondCounter seconds(run.each_second);
    const WaitOutcome outcome = wait_for_child(pid, deadline, [&seconds, &run] {
        seconds.poll();
        return run.stop_requested && run.stop_requested();
    });
    if (!outcome.ended) {
        if (outcome.stopped) {
            // The installer runs on to its own end; someone must still collect its exit status
            // so that it does not linger as a zombie of ours.
            std::thread([pid] {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            result.status = ProcessRunStatus::STOPPED;
            return result;
        }
        end_process_tree(pid, mark, is_wine_session_service);
        result.status = ProcessRunStatus::TIMED_OUT;
        return result;
    }
    if (outcome.wait_error != 0) {
        result.description = errno_text(outcome.wait_error);
        return result;
    }
    if (!WIFEXITED(outcome.status)) {
        result.description = "cmd was ended by signal " + std::to_string(WTERMSIG(outcome.status));
        return result;
    }
    result.status = ProcessRunStatus::EXITED;
    result.exit_code = WEXITSTATUS(outcome.status);
    return result;
}

}  // namespace

ProcessRunResult run_command_interpreter(const CommandInterpreterRun& run) {
    ProcessRunResult result;
    if (std::string reason = wine_unavailable_reason(); !reason.empty()) {
        result.description = reason;
        return result;
    }
    try {
        const OutputFile output;
        SpawnRequest request;
        request.arguments = {find_on_path("wine")->string(), INTERPRETER_PROGRAM, "/d", "/c",
                             std::string("%") + INTERPRETER_COMMAND_VARIABLE + "%"};
        const std::string mark = run_mark();
        request.extra_environment = {std::string(INTERPRETER_COMMAND_VARIABLE) + "=" + run.command,
                                     mark};
        request.working_dir = run.working_dir;
        request.output_descriptor = output.descriptor();
        request.own_process_group = true;
        const pid_t pid = spawn(std::move(request));
        if (pid < 0) {
            result.status = is_permission_error(-pid) ? ProcessRunStatus::PERMISSION_DENIED
                                                      : ProcessRunStatus::FAILED;
            result.description = errno_text(-pid);
            return result;
        }
        if (run.started) {
            if (const auto state = posix::process_state(pid)) {
                run.started({pid, state->start_time});
            }
        }
        result = wait_for_interpreter(pid, mark, run);
        result.output = output.tail(KEPT_OUTPUT_BYTES);
    } catch (const std::exception& failure) {
        result.status = ProcessRunStatus::FAILED;
        result.description = failure.what();
    }
    return result;
}

bool process_is_running(const ProcessIdentity& identity) {
    const auto pid = static_cast<pid_t>(identity.id);
    if (pid <= 0 || static_cast<std::int64_t>(pid) != identity.id) {
        return false;
    }
    // EPERM: it exists, but belongs to someone else; its start time tells whether it is ours.
    if (::kill(pid, 0) != 0 && errno != EPERM) {
        return false;
    }
    const auto state = posix::process_state(pid);
    return state && !state->ended && state->start_time == identity.start_time;
}

bool is_running_command_interpreter(const ProcessIdentity& identity) {
    return process_is_running(identity) &&
           windows_program_of(static_cast<pid_t>(identity.id)) ==
               ascii_lower_case(INTERPRETER_PROGRAM);
}

DetachedStartResult start_detached(const std::filesystem::path& executable,
                                   const std::filesystem::path& working_dir) {
    DetachedStartResult result;
    if (std::string reason = wine_unavailable_reason(); !reason.empty()) {
        result.description = reason;
        return result;
    }
    // Wine itself would start and fail later; test here what CreateProcessW tests at once.
    const int file = ::open(executable.c_str(), O_RDONLY);
    if (file < 0) {
        result.permission_denied = is_permission_error(errno);
        result.description = errno_text(errno);
        return result;
    }
    char magic[2] = {};
    const ssize_t count = ::read(file, magic, sizeof magic);
    ::close(file);
    if (count != 2 || magic[0] != 'M' || magic[1] != 'Z') {
        result.description = "The file is not a valid Windows executable";
        return result;
    }
    const int error = start_in_new_session(
        {find_on_path("wine")->string(), std::filesystem::absolute(executable).string()},
        working_dir);
    if (error != 0) {
        result.permission_denied = is_permission_error(error);
        result.description = errno_text(error);
        return result;
    }
    result.started = true;
    return result;
}

}  // namespace vireth::platform

namespace vireth::platform {

bool is_link_or_junction(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

}  // namespace vireth::platform
