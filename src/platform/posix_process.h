// Environment, children and scratch folders for the POSIX side of the platform layer: shared by
// its source files, not part of the platform's interface.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace vireth::platform::posix {

// The value of an environment variable, empty when it is not set.
std::string environment_text(const char* name);

// The first executable `program` in the folders of PATH.
std::optional<std::filesystem::path> find_on_path(std::string_view program);

std::string errno_text(int error);

bool is_permission_error(int error);

struct SpawnRequest {
    std::vector<std::string> arguments;          // program path first
    std::filesystem::path working_dir;           // empty: this process's
    std::vector<std::string> extra_environment;  // NAME=VALUE, added to this process's
    std::filesystem::path stdout_path = "/dev/null";
    std::filesystem::path stderr_path = "/dev/null";
    // When set, standard output and standard error both go to this descriptor instead, in the
    // order written, and the two paths are not opened.
    int output_descriptor = -1;
    // The child leads a process group of its own, which everything it starts joins unless it
    // leaves it (see end_process_tree).
    bool own_process_group = false;
};

// Starts a child and returns its process id, or the errno of the failure as a negative number.
pid_t spawn(SpawnRequest request);

// How waiting for a child ended: with the child, at the deadline, on a stop, or in failure.
struct WaitOutcome {
    bool ended = false;
    bool stopped = false;  // not ended: a stop rather than the deadline
    int status = 0;        // when ended: waitpid's status
    int wait_error = 0;    // when ended: waitpid's errno if the wait itself failed
};

WaitOutcome wait_for_child(pid_t pid, std::optional<std::chrono::steady_clock::time_point> deadline,
                           const StopRequested& stop_requested);

void kill_and_reap(pid_t pid);

// The start time of the process `pid` in clock ticks since boot, from /proc/PID/stat, and whether
// it has ended without being collected yet (a zombie); nullopt when there is no such process.
struct ProcessState {
    std::uint64_t start_time = 0;
    bool ended = false;
};
std::optional<ProcessState> process_state(pid_t pid);

// Ends a child that leads a process group of its own (SpawnRequest::own_process_group) together
// with everything it started: the whole group, and then every process of ours whose environment
// holds `mark` ("NAME=VALUE", set in the child's environment). Wine moves a program started in a
// console of its own (cmd's `start` without /b) into a session of its own, out of the group, but
// it passes the environment on to it. A marked process for which `spared` says true lives on.
void end_process_tree(pid_t leader, std::string_view mark,
                      const std::function<bool(pid_t)>& spared);

// A private folder for the files a child writes, removed with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

std::string read_whole(const std::filesystem::path& path);

// Runs a child after fork in a new session, not waited for beyond the intermediate process, so
// that it never lingers as a zombie of ours. Returns 0 or the errno of the failure.
int start_in_new_session(std::vector<std::string> arguments,
                         const std::filesystem::path& working_dir);

}  // namespace vireth::platform::posix
