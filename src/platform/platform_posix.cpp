// POSIX side of the platform layer. On Linux, Wine plays the part of Windows.

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/ascii_case.h"
#include "platform/platform.h"
#include "platform/reg_export.h"

extern char** environ;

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
// The display, asked before the toolkit is, since the toolkit aborts the process without one.

namespace vireth::platform {

namespace {

std::string environment_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct LibraryCloser {
    void operator()(void* library) const { ::dlclose(library); }
};
using UniqueLibrary = std::unique_ptr<void, LibraryCloser>;

class UniqueDescriptor {
public:
    explicit UniqueDescriptor(int descriptor) : _descriptor(descriptor) {}
    ~UniqueDescriptor() {
        if (_descriptor >= 0) {
            ::close(_descriptor);
        }
    }
    UniqueDescriptor(const UniqueDescriptor&) = delete;
    UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
    int get() const { return _descriptor; }

private:
    int _descriptor;
};

// libxcb's words for why a connection failed (xcb_connection_has_error).
std::string xcb_failure_text(int error) {
    switch (error) {
        case 1:  // XCB_CONN_ERROR
            return "is not running or refused the connection (is this user allowed to use it? "
                   "XAUTHORITY, xhost)";
        case 5:  // XCB_CONN_CLOSED_PARSE_ERR
            return "is not a valid display name";
        case 6:  // XCB_CONN_CLOSED_INVALID_SCREEN
            return "has no such screen";
        default:
            return "refused the connection (xcb error " + std::to_string(error) + ")";
    }
}

// The toolkit's X11 plugin connects through libxcb, so the same library answers here. It is
// loaded only for this question: where it is missing, the plugin could not load either.
std::string x11_problem() {
    const std::string display = environment_text("DISPLAY");
    if (display.empty()) {
        return "DISPLAY is not set";
    }
    UniqueLibrary xcb(::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL));
    if (!xcb) {
        const char* error = ::dlerror();
        return std::string("the X11 client library cannot be loaded: ") +
               (error ? error : "libxcb.so.1");
    }
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb.get(), "xcb_connect"));
    const auto has_error =
        reinterpret_cast<HasError>(::dlsym(xcb.get(), "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb.get(), "xcb_disconnect"));
    if (!connect || !has_error || !disconnect) {
        return "the X11 client library libxcb.so.1 lacks xcb_connect";
    }
    // Like the toolkit: the display named by DISPLAY, authorised through XAUTHORITY.
    void* connection = connect(nullptr, nullptr);
    const int error = has_error(connection);
    disconnect(connection);  // also frees a connection that failed
    return error == 0 ? std::string()
                      : "the X server at DISPLAY=" + display + " " + xcb_failure_text(error);
}

// A Wayland compositor listens on a local socket; one that accepts a connection is there.
std::string wayland_problem() {
    std::string name = environment_text("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = "wayland-0";  // libwayland's own default
    }
    std::string socket_path = name;
    if (name.front() != '/') {
        const std::string runtime_dir = environment_text("XDG_RUNTIME_DIR");
        if (runtime_dir.empty()) {
            return "WAYLAND_DISPLAY=" + name + " needs XDG_RUNTIME_DIR, which is not set";
        }
        socket_path = runtime_dir + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof address.sun_path) {
        return "the Wayland socket path " + socket_path + " is too long";
    }
    socket_path.copy(address.sun_path, socket_path.size());
    const UniqueDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return "no Wayland compositor answers at " + socket_path + " (" + std::strerror(errno) +
               ")";
    }
    return {};
}

// The platform plugins the toolkit will try, in its order, without their options.
std::vector<std::string> toolkit_platform_candidates() {
    std::vector<std::string> candidates;
    const std::string requested = environment_text("QT_QPA_PLATFORM");
    if (!requested.empty()) {
        std::size_t start = 0;
        while (start <= requested.size()) {
            std::size_t end = requested.find(';', start);
            if (end == std::string::npos) {
                end = requested.size();
            }
            const std::string entry = requested.substr(start, end - start);
            if (!entry.empty()) {
                candidates.push_back(entry.substr(0, entry.find(':')));
            }
            start = end + 1;
        }
        return candidates;
    }
    if (!environment_text("DISPLAY").empty()) {
        candidates.emplace_back("xcb");
    }
    if (!environment_text("WAYLAND_DISPLAY").empty() ||
        environment_text("XDG_SESSION_TYPE") == "wayland") {
        candidates.emplace_back("wayland");
    }
    return candidates;
}

}  // namespace

GraphicalSession probe_graphical_session() {
    const std::vector<std::string> candidates = toolkit_platform_candidates();
    if (candidates.empty()) {
        return {false, false, "neither DISPLAY nor WAYLAND_DISPLAY is set"};
    }
    std::string problems;
    bool wayland_answered = false;
    for (const std::string& candidate : candidates) {
        std::string problem;
        if (candidate.rfind("xcb", 0) == 0) {
            problem = x11_problem();
            if (problem.empty()) {
                return {true, false, {}};
            }
        } else if (candidate.rfind("wayland", 0) == 0) {
            problem = wayland_problem();
            wayland_answered = wayland_answered || problem.empty();
        } else {
            return {true, false, {}};  // offscreen, minimal, vnc, eglfs: no display server
        }
        if (!problem.empty()) {
            problems += (problems.empty() ? "" : "; ") + problem;
        }
    }
    if (wayland_answered) {
        return {true, true, {}};
    }
    return {false, false, problems};
}

bool graphical_session_available() {
    return probe_graphical_session().usable;
}

}  // namespace vireth::platform

// ---------------------------------------------------------------------------------------------
// Wine as this system's Windows.

namespace vireth::platform {

namespace {

std::optional<std::filesystem::path> find_on_path(std::string_view program) {
    const std::string path_list = environment_text("PATH");
    std::size_t start = 0;
    while (start <= path_list.size()) {
        std::size_t end = path_list.find(':', start);
        if (end == std::string::npos) {
            end = path_list.size();
        }
        const std::string folder = path_list.substr(start, end - start);
        const std::filesystem::path candidate =
            std::filesystem::path(folder.empty() ? "." : folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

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

std::string errno_text(int error) {
    return std::strerror(error);
}

bool is_permission_error(int error) {
    return error == EACCES || error == EPERM;
}

// argv for exec: the strings stay owned by `arguments`.
std::vector<char*> argv_of(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return argv;
}

struct SpawnRequest {
    std::vector<std::string> arguments;          // program path first
    std::filesystem::path working_dir;           // empty: this process's
    std::vector<std::string> extra_environment;  // NAME=VALUE, added to this process's
    std::filesystem::path stdout_path = "/dev/null";
    std::filesystem::path stderr_path = "/dev/null";
};

// Starts a child and returns its process id, or the errno of the failure as a negative number.
pid_t spawn(SpawnRequest request) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, request.stdout_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, request.stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!request.working_dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, request.working_dir.c_str());
    }
    std::vector<char*> argv = argv_of(request.arguments);
    // An added setting replaces one of the same name rather than standing beside it.
    const auto is_replaced = [&request](std::string_view inherited) {
        for (const std::string& setting : request.extra_environment) {
            const std::string_view name =
                std::string_view(setting).substr(0, setting.find('=') + 1);
            if (inherited.substr(0, name.size()) == name) {
                return true;
            }
        }
        return false;
    };
    std::vector<char*> envp;
    for (char** variable = environ; *variable; ++variable) {
        if (!is_replaced(*variable)) {
            envp.push_back(*variable);
        }
    }
    for (std::string& setting : request.extra_environment) {
        envp.push_back(setting.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -error;
}

// How waiting for a child ended: with the child, at the deadline, on a stop, or in failure.
struct WaitOutcome {
    bool ended = false;
    bool stopped = false;  // not ended: a stop rather than the deadline
    int status = 0;        // when ended: waitpid's status
    int wait_error = 0;    // when ended: waitpid's errno if the wait itself failed
};

WaitOutcome wait_for_child(pid_t pid, std::optional<std::chrono::steady_clock::time_point> deadline,
                           const StopRequested& stop_requested) {
    using namespace std::chrono_literals;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return {true, false, status, 0};
        }
        if (done < 0 && errno != EINTR) {
            return {true, false, 0, errno};
        }
        if (stop_requested && stop_requested()) {
            return {false, true, 0, 0};
        }
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            return {false, false, 0, 0};
        }
        std::this_thread::sleep_for(20ms);
    }
}

void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A private folder for the files a child writes, removed with the object.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vireth-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        _path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

std::string read_whole(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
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

// Runs a child after fork in a new session, not waited for beyond the intermediate process, so
// that it never lingers as a zombie of ours. Returns 0 or the errno of the failure.
int start_in_new_session(std::vector<std::string> arguments,
                         const std::filesystem::path& working_dir) {
    std::vector<char*> argv = argv_of(arguments);
    const std::string folder = working_dir.string();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return errno;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on: the parent may have other threads.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            int error = errno;
            if (grandchild < 0) {
                [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
            }
            ::_exit(0);
        }
        const int null_device = ::open("/dev/null", O_RDWR);
        int error = 0;
        if (null_device < 0 || ::dup2(null_device, 0) < 0 || ::dup2(null_device, 1) < 0 ||
            ::dup2(null_device, 2) < 0) {
            error = errno;
        } else if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            error = errno;
        } else {
            ::execve(argv[0], argv.data(), environ);
            error = errno;
        }
        [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    const ssize_t count = ::read(report[0], &error, sizeof error);
    ::close(report[0]);
    return count == sizeof error ? error : 0;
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
        const auto found = values.find(fold_ascii_case(std::string(value_name)));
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

std::optional<std::filesystem::path> find_entry_ignoring_case(const std::filesystem::path& folder,
                                                              std::string_view name) {
    std::error_code error;
    const std::filesystem::path exact = folder / name;
    if (std::filesystem::exists(std::filesystem::symlink_status(exact, error))) {
        return exact;
    }
    const std::string wanted = fold_ascii_case(std::string(name));
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        if (fold_ascii_case(entries->path().filename().string()) == wanted) {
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

ProcessRunResult run_command_interpreter(const CommandInterpreterRun& run) {
    ProcessRunResult result;
    if (std::string reason = wine_unavailable_reason(); !reason.empty()) {
        result.description = reason;
        return result;
    }
    // The full path, so that a cmd.exe lying in the working directory is never the one run.
    SpawnRequest request;
    request.arguments = {find_on_path("wine")->string(), "C:\\windows\\system32\\cmd.exe", "/d",
                         "/c", std::string("%") + INTERPRETER_COMMAND_VARIABLE + "%"};
    request.extra_environment = {std::string(INTERPRETER_COMMAND_VARIABLE) + "=" + run.command};
    request.working_dir = run.working_dir;
    const pid_t pid = spawn(std::move(request));
    if (pid < 0) {
        result.status = is_permission_error(-pid) ? ProcessRunStatus::PERMISSION_DENIED
                                                  : ProcessRunStatus::FAILED;
        result.description = errno_text(-pid);
        return result;
    }
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (run.timeout) {
        deadline = std::chrono::steady_clock::now() + *run.timeout;
    }
    const WaitOutcome outcome = wait_for_child(pid, deadline, run.stop_requested);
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
        kill_and_reap(pid);  // cmd alone: what the batch file started keeps running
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
