#pragma once
// The one door to the operating system. Engine and interface code reach Windows (or, on
// Linux, Wine standing in for it) only through these functions; CMake picks the
// implementation file for the target system.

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

// Full path of the running executable, with symbolic links resolved.
std::filesystem::path executable_path();

// The process's argument list as the system split it, program name first, in UTF-8.
std::vector<std::string> process_arguments();

// Splits the argument part of a Windows command line (what follows the program name) as the
// program started with it will: CommandLineToArgvW on Windows, a port of its rules elsewhere.
// Backslashes count only before a quotation mark: 2n of them and a mark give n backslashes and
// open or close a quoted part, 2n+1 give n backslashes and a literal mark.
std::vector<std::string> split_command_line(std::string_view text);

// Whether standard error is an interactive terminal (on Windows, a console), where a line
// redrawn in place is watched by a person; false for a pipe, a file or the null device.
bool standard_error_is_terminal();

// Sets a variable in the process environment so that the C runtime, the toolkit and every
// child process started later all see the new value. Throws std::system_error on failure.
void set_environment_variable(std::string_view name, std::string_view value);

// How the process ended up after the DPI-awareness step of start-up.
enum class DpiAwareness {
    PER_MONITOR,  // shcore's SetProcessDpiAwareness was reached (a refusal counts as done)
    SYSTEM,       // only user32's SetProcessDPIAware was reached
    UNAVAILABLE,  // neither entry point exists; start-up goes on silently
};

DpiAwareness make_process_dpi_aware();

// What start-up learns about the display before the toolkit is created: the toolkit aborts the
// process when none of the display servers it would try accepts it.
struct GraphicalSession {
    bool usable = false;
    // Only a Wayland compositor answered, so the toolkit's Wayland plugin must be installed.
    bool wayland_only = false;
    // Why no window can be shown, naming what was tried; empty when usable.
    std::string problem;
};

// Asks the display servers the toolkit would try (QT_QPA_PLATFORM, else X11 through DISPLAY and
// Wayland through WAYLAND_DISPLAY) whether they accept a connection. Always usable on Windows.
GraphicalSession probe_graphical_session();

// Whether a graphical session can be opened, so that a message box can be shown without the
// toolkit aborting for lack of a display.
bool graphical_session_available();

// ---------------------------------------------------------------------------------------------
// Registry. On Linux it is the Wine prefix's (WINEPREFIX, default ~/.wine), read through Wine's
// own `reg` tool; it counts as available only when `wine` is on the PATH and the prefix already
// exists, because reading must never create a prefix as a side effect.

// Which of the two registry views of a 64-bit Windows to read (KEY_WOW64_64KEY/_32KEY).
enum class RegistryView { BITS_64, BITS_32 };

// The registry value types, numbered as Windows numbers them.
inline constexpr std::uint32_t REG_TYPE_NONE = 0;
inline constexpr std::uint32_t REG_TYPE_SZ = 1;
inline constexpr std::uint32_t REG_TYPE_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_TYPE_BINARY = 3;
inline constexpr std::uint32_t REG_TYPE_DWORD = 4;
inline constexpr std::uint32_t REG_TYPE_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_TYPE_QWORD = 11;

struct RegistryValue {
    std::uint32_t type = REG_TYPE_NONE;
    std::vector<std::uint8_t> data;  // the bytes as Windows stores them (little-endian numbers)

    // The value as a number when it is a REG_DWORD or REG_QWORD of the right size.
    std::optional<std::uint64_t> number() const;
};

struct RegistryReadResult {
    std::optional<RegistryValue> value;  // set on success
    std::string error;                   // the system's description when the read failed
    bool timed_out = false;  // Wine did not answer within the time limit; its tool was ended
    bool stopped = false;    // a stop was requested while Wine was asked; its tool was ended
};

bool registry_available();

// Why the registry cannot be used, and what would make it usable, for the requirement check and
// the log; empty when it can. On Linux: Wine missing, the prefix missing, a 32-bit prefix, or a
// prefix of another user (Wine serves a prefix to its owner only).
std::string registry_unavailable_reason();

// Polled while waiting for a child; returning true ends the wait early.
using StopRequested = std::function<bool()>;

// Reads one value of a key under HKEY_LOCAL_MACHINE. Never throws. Under Wine the read is a
// child process that may wait on an unresponsive wineserver: it is ended when `time_limit`
// passes or `stop_requested` answers true. Windows' own registry answers at once and ignores
// both.
RegistryReadResult read_local_machine_value(std::string_view key_path, std::string_view value_name,
                                            RegistryView view, std::chrono::milliseconds time_limit,
                                            const StopRequested& stop_requested = {});

// ---------------------------------------------------------------------------------------------
// Machine and system folders.

// Windows' own name of the machine's native processor architecture ("AMD64", "ARM64", "x86",
// ...), empty when it cannot be determined. On Linux the kernel's name is mapped to it.
std::string native_architecture_name();

// Width of this process's pointers in bits (64 or 32).
int pointer_width_bits();

// `SystemRoot` when set; else on Linux the prefix's drive_c/windows when the prefix exists;
// else C:\Windows.
std::filesystem::path system_root();

// The entry `name` of `folder`, found without regard to case as Windows would; nullopt when
// there is none. On Windows the file system itself ignores case.
std::optional<std::filesystem::path> find_entry_ignoring_case(const std::filesystem::path& folder,
                                                              std::string_view name);

// What the names of one file have in common on this system's file systems, for comparing paths
// (UTF-8) the way the file system will: on Windows, where "Data/a.pak" and "data/A.PAK" name one
// file, the upper-case form NTFS compares; elsewhere the path itself.
std::string file_name_key(std::string_view path);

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

namespace vireth::platform {

// True for a symbolic link and, on Windows, for any reparse point such as a junction: entries
// that removal must never follow.
bool is_link_or_junction(const std::filesystem::path& path);

// Removes the link or junction at `path` itself, never anything it points to (on Windows a
// junction or a link to a folder is removed as a folder entry, which leaves its target alone).
// False with `error` set when it could not be removed.
bool remove_link(const std::filesystem::path& path, std::error_code& error);

}  // namespace vireth::platform

namespace vireth::platform {

// What stands at a name, seen without following a link.
enum class EntryKind {
    NOTHING,  // no entry of that name
    FILE,     // a regular file
    FOLDER,   // a folder itself
    LINK,     // a symbolic link, or on Windows any reparse point (a junction included)
    OTHER,    // anything else, or an entry the system would not describe
};

struct EntryFacts {
    EntryKind kind = EntryKind::NOTHING;
    std::uint64_t size = 0;  // of a FILE
};

// What stands at each of `names` (single components) directly in `folder`, in the order of
// `names`; a link is reported, never followed. For the check of thousands of installed files at
// every start: on Windows one listing of the folder answers for every name (compared without
// regard to case, as the file system compares them), where asking for each file alone would
// open each; elsewhere each name is asked of the open folder. A folder that cannot be opened
// sets `error` and answers OTHER for every name.
std::vector<EntryFacts> look_up_entries(const std::filesystem::path& folder,
                                        const std::vector<std::filesystem::path>& names,
                                        std::error_code& error);

}  // namespace vireth::platform

namespace vireth::platform {

// What was found where one of the installer's own files was to be opened, when it was not such a
// file. Carried as the error code of the std::filesystem::filesystem_error that refuses it, whose
// text then names what was found and the path.
enum class FileRefusal {
    LINK = 1,     // a symbolic link, or on Windows a junction or other reparse point
    FOLDER,       // a folder
    FIFO,         // a FIFO (named pipe)
    DEVICE,       // a device
    NOT_REGULAR,  // anything else that is not a regular file (a socket)
    OTHER_NAMES,  // a regular file with other names (hard links), maybe far outside the folder
    TOO_LARGE,    // a regular file larger than any true file of its kind
};

const std::error_category& file_refusal_category();
std::error_code make_error_code(FileRefusal refusal);

}  // namespace vireth::platform

template <>
struct std::is_error_code_enum<vireth::platform::FileRefusal> : std::true_type {};

namespace vireth::platform {

// The failure that refuses such a file; code() is its FileRefusal.
class FileRefused : public std::filesystem::filesystem_error {
public:
    FileRefused(const std::filesystem::path& path, FileRefusal refusal, std::string found = {});

    // What was found, for a message that names the path beside it: "a FIFO, not a file",
    // "267 MB, more than the 4 MB a file of its kind holds".
    const std::string& found() const { return _found; }

private:
    std::string _found;
};

}  // namespace vireth::platform

namespace vireth::platform {

// Where a NewFile's writing starts.
enum class FileStart {
    // A file that did not exist before: creating it fails when anything is already at the path,
    // a link included, so a link planted there is never written through.
    NEW_FILE,
    // An existing regular file, continued at its end (a download resumed from its kept part):
    // a link, a folder, a file with other names (hard links) or a missing file at the path fails.
    CONTINUE_EXISTING,
    // One of the installer's own files in a folder others may write (the log), continued at its
    // end or created: only a regular file with no other name, never through a link, and opened
    // without waiting (a FIFO or device there fails at once).
    APPEND_OWN,
};

// A file open for writing, by default one that did not exist before (see FileStart). Every
// failure is thrown as std::filesystem::filesystem_error carrying the system's own error code.
class NewFile {
public:
    explicit NewFile(const std::filesystem::path& path, FileStart start = FileStart::NEW_FILE);
    ~NewFile();  // closes without reporting failures
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Writes all of `size` bytes.
    void write(const char* data, std::size_t size);

    // Closes the file; throws when the system reports that the data could not be stored.
    void close();

    const std::filesystem::path& path() const { return _path; }
    // How many bytes the file held when it was opened: 0 for a new one.
    std::uint64_t size_at_open() const { return _size_at_open; }

private:
    std::filesystem::path _path;
    std::intptr_t _handle;
    std::uint64_t _size_at_open = 0;
};

// What a ReadOnlyFile may open. Whatever the kind, a FIFO or a device fails at once, where
// opening one would wait for a writer or read without end.
enum class FileReading {
    // A regular file (an archive, a game file), through a link as well.
    REGULAR,
    // One of the installer's own files in a folder others may write (its records, journals,
    // configuration): never through a link, and never a file with other names (hard links).
    OWN,
};

// A file opened for reading at any offset, without a shared file position, so that several
// readers never disturb each other. Failures are thrown as std::filesystem::filesystem_error,
// whose text names what was found at the path when it was not a file to read.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path,
                          FileReading reading = FileReading::REGULAR);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    std::uint64_t size() const { return _size; }

    // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
    std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t size);

private:
    std::filesystem::path _path;
    std::intptr_t _handle;
    std::uint64_t _size = 0;
};

// The whole of one of the installer's own files (FileReading::OWN), of at most `largest_size`
// bytes: a larger one is refused before anything is read, so that a file planted in its place
// never costs more memory than a true one would. Failures as for ReadOnlyFile; a missing file
// fails with std::errc::no_such_file_or_directory.
std::string read_own_file(const std::filesystem::path& path, std::uint64_t largest_size);

}  // namespace vireth::platform

namespace vireth::platform {

// An exclusive lock held through a file for as long as the object lives. The system releases it
// when the process ends however it ends, so a crash never leaves a stale lock behind. The file
// is created when missing and left in place; a link at its name is never followed.
class FileLock {
public:
    static constexpr std::size_t LOCK_CONTENT_LIMIT = 4096;

    enum class State {
        HELD,            // this object holds the lock
        HELD_ELSEWHERE,  // another process (or another FileLock) holds it
        UNAVAILABLE,     // the file could not be opened or locked; see error()
        // Something else stands at the lock's name (a link, a hard link to a file elsewhere, a
        // FIFO, a device, a folder), planted by someone who can write the folder; error() says
        // what. Never opened for writing.
        REFUSED,
    };

    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return _state; }
    const std::string& error() const { return _error; }

    // The file's content (its first LOCK_CONTENT_LIMIT bytes: a lock holds a line, and a
    // larger file planted there is read no further), and replacing it, while this object holds
    // the lock; failures leave the content as it was (reading gives an empty text) and are not
    // reported.
    std::string read_content() const;
    void replace_content(std::string_view text);

private:
    std::intptr_t _handle;
    State _state = State::UNAVAILABLE;
    std::string _error;
};

}  // namespace vireth::platform

namespace vireth::platform {

// ---------------------------------------------------------------------------------------------
// What support asks first about the system, for the log's start.

// The operating system with its version and build: "Windows 10.0 build 19045", "Windows 10.0
// build 19045 under Wine 8.0 (Linux 6.1.0)", "Linux 6.1.0-18-amd64 x86_64, Wine prefix
// /home/ana/.wine". Answers at once: nothing is started to find it out.
std::string system_description();

// Wine's own version ("wine-8.0 (Debian 8.0~repack-4)") where Wine plays Windows; empty on
// Windows itself and where no Wine is found. On Linux it asks `wine --version`, which may take
// a moment (a stop ends the wait, with an empty answer): not for the start of the window.
std::string wine_version(const StopRequested& stop_requested = {});

// The folder of this user's own for the installer's files that belong to no game folder (the log
// when the game folder cannot be written): %LOCALAPPDATA%\Vireth on Windows,
// $XDG_STATE_HOME/vireth (default ~/.local/state/vireth) elsewhere. Not created here.
std::filesystem::path user_state_folder();

// Whether this process can create files in `folder`, found by creating one and removing it.
bool can_create_files_in(const std::filesystem::path& folder);

}  // namespace vireth::platform
