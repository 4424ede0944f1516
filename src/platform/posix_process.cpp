// Environment, children and scratch folders on POSIX.

#include "platform/posix_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

// POSIX leaves this declaration to the program. spawn filters these entries for its child, while
// start_in_new_session hands them to execve unchanged.
extern char** environ;

namespace vireth::platform::posix {

namespace {

// argv for exec: the strings stay owned by `arguments`.
std::vector<char*> argv_of(std::vector<std::string>& arguments) {
    // The result holds bare pointers into `arguments`, so the strings may not be changed, moved or
    // destroyed until exec has used them.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // exec has no count to go by and finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

std::string environment_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::optional<std::filesystem::path> find_on_path(std::string_view program) {
    const std::string path_list = environment_text("PATH");
    std::size_t start = 0;
    // `<=` gives an empty last entry its turn: for "/bin:" the second round starts at 5, the size,
    // and reads an empty folder. With PATH unset or empty, one round still runs and tries the
    // current folder.
    while (start <= path_list.size()) {
        std::size_t end = path_list.find(':', start);
        if (end == std::string::npos) {
            end = path_list.size();
        }
        const std::string folder = path_list.substr(start, end - start);
        // An empty PATH entry stands for the current folder. Joining an absolute `program` drops
        // the folder, so such a path is tested as it is.
        const std::filesystem::path candidate =
            std::filesystem::path(folder.empty() ? "." : folder) / program;
        // X_OK on a folder means the right to search it, so folders have to be ruled out
        // separately.
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string errno_text(int error) {
    return std::strerror(error);
}

bool is_permission_error(int error) {
    return error == EACCES || error == EPERM;
}

// The file actions run in the child in the order they are added here. `request` is taken by value
// because argv and envp point into its strings, which must last until posix_spawn returns.
pid_t spawn(SpawnRequest request) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (request.output_descriptor >= 0) {
        // The copies made by dup2 lack the close-on-exec flag, so they survive the exec even if
        // the original descriptor does not. Both share one file offset, which keeps the two
        // streams in the order written.
        posix_spawn_file_actions_adddup2(&actions, request.output_descriptor, 1);
        posix_spawn_file_actions_adddup2(&actions, request.output_descriptor, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, request.stdout_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, request.stderr_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (!request.working_dir.empty()) {
        // Added after the opens, so relative output paths are taken from this process's folder,
        // whereas a relative program path is looked up from `working_dir`.
        posix_spawn_file_actions_addchdir_np(&actions, request.working_dir.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (request.own_process_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own process id; end_process_tree
        // relies on that when it signals `-leader`.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    std::vector<char*> argv = argv_of(request.arguments);
    // An added setting replaces one of the same name rather than standing beside it.
    const auto is_replaced = [&request](std::string_view inherited) {
        for (const std::string& setting : request.extra_environment) {
            // The name keeps its '=', so that a setting "PATH=/x" replaces "PATH=/bin" but leaves
            // "PATHEXT=.exe" alone.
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
    const int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error instead of setting errno. Process ids are positive, so the
    // sign tells the two apart: ENOENT, 2 on Linux, comes back as -2.
    return error == 0 ? pid : -error;
}

// Polls, checking in a fixed order: a child that has ended wins over a stop, and a stop wins over
// an expired deadline. Neither a stop nor the deadline touches the child, which is left for the
// caller to end or collect.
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
            // A failed wait, such as ECHILD for a process that is not our child, counts as ended,
            // since waiting on would never succeed; `wait_error` tells it from a real exit.
            return {true, false, 0, errno};
        }
        if (stop_requested && stop_requested()) {
            return {false, true, 0, 0};
        }
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            return {false, false, 0, 0};
        }
        // The pause bounds how late an exit, a stop or the deadline is noticed, at the cost of up
        // to 50 checks a second.
        std::this_thread::sleep_for(20ms);
    }
}

// `pid` must be a child not collected yet: until waitpid collects it the system cannot give its id
// to another process, so the signal cannot hit a stranger. Blocks until the child is gone.
void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::optional<ProcessState> process_state(pid_t pid) {
    const std::string stat =
        read_whole(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
    // "PID (NAME) STATE ...": the name may hold blanks and parentheses of its own, so the fields
    // are counted from the last closing parenthesis on. The start time is the 22nd field.
    const std::size_t name_end = stat.rfind(')');
    // read_whole returns an empty text when there is no such process, which ends here too.
    if (name_end == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    ProcessState state;
    // Counting starts at 3 because the process id and the name were cut off. For "42 (a) b) S 1
    // ..." the first field read is "S", the state.
    for (int number = 3; number <= 22 && fields >> field; ++number) {
        if (number == 3) {
            state.ended = field == "Z" || field == "X";
        } else if (number == 22) {
            const char* const last = field.data() + field.size();
            // The number must fill the whole field; a partial parse would yield a wrong identity
            // for the process.
            if (std::from_chars(field.data(), last, state.start_time).ptr != last) {
                return std::nullopt;
            }
            return state;
        }
    }
    return std::nullopt;
}

namespace {

// Whether the environment the process `pid` started with holds `mark`.
bool carries_mark(pid_t pid, std::string_view mark) {
    // Entries are separated by NUL bytes and compared whole, so the mark "A=1" does not match
    // "A=12". A process whose environment cannot be read gives an empty text and counts as
    // unmarked.
    const std::string environment =
        read_whole(std::filesystem::path("/proc") / std::to_string(pid) / "environ");
    std::size_t start = 0;
    while (start < environment.size()) {
        std::size_t end = environment.find('\0', start);
        if (end == std::string::npos) {
            end = environment.size();
        }
        if (std::string_view(environment).substr(start, end - start) == mark) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Kills every process but this one that carries `mark` and is not spared; how many there were.
int kill_marked_processes(std::string_view mark, const std::function<bool(pid_t)>& spared) {
    int killed = 0;
    std::error_code error;
    // The error_code forms keep the scan from throwing; an error ends it with the count reached so
    // far.
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto pid = static_cast<pid_t>(std::stol(name));
        // `spared` is asked about marked processes only, and a process counts only if the signal
        // could be sent, so one we may not kill does not cause further rounds.
        if (pid != ::getpid() && carries_mark(pid, mark) && !spared(pid) &&
            ::kill(pid, SIGKILL) == 0) {
            ++killed;
        }
    }
    return killed;
}

}  // namespace

void end_process_tree(pid_t leader, std::string_view mark,
                      const std::function<bool(pid_t)>& spared) {
    using namespace std::chrono_literals;
    ::kill(-leader, SIGKILL);
    // Collected only after the group was signalled: until then the leader's id, which is also the
    // group's, stays taken.
    kill_and_reap(leader);
    // A process that was starting another one as we looked may have passed the mark on since:
    // look again until none is left. One that is dying may still show its environment for a
    // moment, so the rounds are bounded.
    constexpr int ROUNDS = 20;
    // A round that kills nothing ends the loop without a pause; 20 rounds of 50 ms add at most
    // about a second of sleeping.
    for (int round = 0; round < ROUNDS && kill_marked_processes(mark, spared) > 0; ++round) {
        std::this_thread::sleep_for(50ms);
    }
}

ScratchFolder::ScratchFolder() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string, and it
    // holds the final path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "vireth-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    _path = pattern;
}

ScratchFolder::~ScratchFolder() {
    // A destructor must not throw, so a folder that cannot be removed completely is left behind
    // silently.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

std::string read_whole(const std::filesystem::path& path) {
    // Reads to the end of the stream rather than by file size, because files in /proc report a
    // size of 0. A file that cannot be opened gives an empty string.
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

int start_in_new_session(std::vector<std::string> arguments,
                         const std::filesystem::path& working_dir) {
    // Everything that allocates memory is prepared before the fork, as the child may not allocate.
    std::vector<char*> argv = argv_of(arguments);
    const std::string folder = working_dir.string();
    int report[2];
    // The pipe reports the outcome of the exec: a successful one closes the write end through
    // O_CLOEXEC and the parent reads nothing, a failed one leaves an errno to read.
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
        // The second fork lets the intermediate process exit at once, so the program is handed to
        // another parent that collects it. Not being the session's leader, it also cannot acquire
        // a controlling terminal by opening one.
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
            // Reached only when execve failed, since on success it does not return.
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
    // Blocks until the exec succeeds or an errno arrives. The parent's own write end must be
    // closed by now, or the end of the pipe would never come.
    const ssize_t count = ::read(report[0], &error, sizeof error);
    ::close(report[0]);
    return count == sizeof error ? error : 0;
}

}  // namespace vireth::platform::posix
