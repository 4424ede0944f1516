#pragma once
// Child processes: the command interpreter that runs the runtimes' batch files, its identity,
// and programs started on their own (the game).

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

#include "platform/stop_requested.h"

namespace vireth::platform {

// ---------------------------------------------------------------------------------------------
// Processes.

enum class ProcessRunStatus {
    EXITED,             // the process ran to its end; exit_code holds its code
    TIMED_OUT,          // the time-out expired and the process was ended
    STOPPED,            // stop_requested answered true; the process was left running
    PERMISSION_DENIED,  // starting the process was refused for lack of rights
    FAILED,             // any other failure to start or wait for it
};

// How much of what a command interpreter writes its run keeps: the end, where a failing
// installer says why.
inline constexpr std::size_t KEPT_OUTPUT_BYTES = 64 * 1024;

struct ProcessRunResult {
    ProcessRunStatus status = ProcessRunStatus::FAILED;
    std::int64_t exit_code = 0;  // for EXITED: Windows' unsigned 32-bit exit code
    std::string description;     // for PERMISSION_DENIED and FAILED: the system's description
    // The end of what the interpreter and every program it started wrote to standard output and
    // standard error, in the order written, by the time the wait ended: KEPT_OUTPUT_BYTES at
    // most, as UTF-8.
    std::string output;
};

// A process as the system knows it: its id, and when it started, so that a process given the
// same id later is never taken for it.
struct ProcessIdentity {
    std::int64_t id = 0;
    // In the system's own units: on Windows the creation time, on Linux the start time in clock
    // ticks since boot.
    std::uint64_t start_time = 0;

    bool operator==(const ProcessIdentity&) const = default;
};

// Whether the process `identity` names still runs (one that has ended but was not yet collected
// by its parent does not). Never throws.
bool process_is_running(const ProcessIdentity& identity);

// Whether `identity` names a command interpreter of the kind run_command_interpreter starts,
// still running: the same id and start time, and the system's cmd.exe as its program image. For
// a record read from a folder others may write, which may name any long-lived process of theirs
// (its id and start time are public). Never throws.
bool is_running_command_interpreter(const ProcessIdentity& identity);

struct CommandInterpreterRun {
    // What cmd is to run, written as on a Windows command line, for example the batch file
    // ".\install_vcredist.bat" of the working directory, quotation marks included.
    std::string command;
    std::filesystem::path working_dir;
    std::optional<std::chrono::milliseconds> timeout;  // none: wait for as long as it takes
    StopRequested stop_requested;                      // may be empty
    // Called once the interpreter runs, before the wait, with its identity; may be empty.
    std::function<void(const ProcessIdentity&)> started;
    // Called once a second during the wait, on the waiting thread, with the whole seconds since
    // the start; may be empty.
    std::function<void(std::chrono::seconds elapsed)> each_second;
};

// The arguments that follow cmd.exe on its command line: /d (no AutoRun commands), /s and /c,
// with `command` enclosed in one more pair of quotation marks that /s strips again, so that
// whatever the command holds between its own quotation marks is taken literally.
std::string command_interpreter_arguments(std::string_view command);

// Runs the system's cmd.exe (by its full path, never searched for) without a window, its input
// on the null device, its output and errors into a private temporary file that nothing else can
// open and that never fills (a pipe that nobody read would stop a batch file that writes a lot,
// or break one that runs on after a stop), and waits for it. On a time-out the interpreter and
// every program it started are ended, so that nothing of the batch file runs on in a folder the
// cleanup is about to remove: on Windows the processes of the job object the interpreter is
// started in (suspended until it is in the job); under Wine the interpreter's process group and
// every process that carries the run's mark in its environment (see end_process_tree in
// posix_process.h). A stop ends the wait alone, and the interpreter's own end ends nothing else:
// what the batch file started runs on (a system installer cut off half way does more harm than
// one left running). Never throws.
ProcessRunResult run_command_interpreter(const CommandInterpreterRun& run);

struct DetachedStartResult {
    bool started = false;
    bool permission_denied = false;  // refused for lack of rights
    std::string description;         // the system's description when not started
};

// Starts `executable` with no arguments in `working_dir` as an independent process: detached
// from the console, no handles inherited, standard streams on the null device, nothing kept
// and never waited for. On Linux it runs as `wine EXECUTABLE` in a new session.
DetachedStartResult start_detached(const std::filesystem::path& executable,
                                   const std::filesystem::path& working_dir);

}  // namespace vireth::platform
