// Win32 side of the platform layer: wide-character calls and std::filesystem::path only, so
// that non-ASCII folder names survive.

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <memory>
#include <system_error>

#include "platform/platform.h"
#include "platform/second_counter.h"
#include "platform/win32_strings.h"

namespace vireth::platform {

namespace win32 {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), utf8.data(),
                        length, nullptr, nullptr);
    return utf8;
}

}  // namespace win32

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct LibraryFreer {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using UniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

struct ArgumentListFreer {
    void operator()(LPWSTR* arguments) const { LocalFree(arguments); }
};
using UniqueArgumentList = std::unique_ptr<LPWSTR, ArgumentListFreer>;

std::wstring module_file_name() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "GetModuleFileNameW");
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// Resolves links and junctions the way the file system sees the opened file.
std::filesystem::path final_path(const std::wstring& path) {
    UniqueHandle file{CreateFileW(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (file.get() == INVALID_HANDLE_VALUE) {
        return std::filesystem::path(path);
    }
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(
        file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetFinalPathNameByHandleW(file.get(), buffer.data(),
                                           static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0) {
        return std::filesystem::path(path);
    }
    buffer.resize(length);
    // GetFinalPathNameByHandleW answers in the \\?\ form; keep the ordinary form users know.
    if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        buffer = L"\\\\" + buffer.substr(8);
    } else if (buffer.rfind(L"\\\\?\\", 0) == 0) {
        buffer = buffer.substr(4);
    }
    return std::filesystem::path(buffer);
}

}  // namespace

std::filesystem::path executable_path() {
    return final_path(module_file_name());
}

std::vector<std::string> process_arguments() {
    int count = 0;
    LPWSTR* raw = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!raw) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CommandLineToArgvW");
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(win32::narrow(raw[i]));
    }
    LocalFree(raw);
    return arguments;
}

std::vector<std::string> split_command_line(std::string_view text) {
    // CommandLineToArgvW reads its first word as a program name, by simpler rules, and an
    // empty line as this program: a stand-in name keeps both away from the text.
    const std::wstring line = L"x " + win32::widen(text);
    int count = 0;
    const UniqueArgumentList split{CommandLineToArgvW(line.c_str(), &count)};
    if (!split) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CommandLineToArgvW");
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(win32::narrow(split.get()[i]));
    }
    return arguments;
}

bool standard_error_is_terminal() {
    // Only a console has a console mode; a redirected handle (pipe, file, NUL) refuses it.
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void set_environment_variable(std::string_view name, std::string_view value) {
    // _wputenv_s updates the C runtime's copy and the process environment block, so both
    // getenv-based readers and child processes see the value.
    const std::wstring wide_name = win32::widen(name);
    const std::wstring wide_value = win32::widen(value);
    if (const errno_t error = _wputenv_s(wide_name.c_str(), wide_value.c_str()); error != 0) {
        throw std::system_error(error, std::generic_category(), "_wputenv_s");
    }
}

DpiAwareness make_process_dpi_aware() {
    constexpr int PROCESS_PER_MONITOR_DPI_AWARE_VALUE = 2;
    if (UniqueLibrary shcore{LoadLibraryW(L"shcore.dll")}) {
        using SetAwareness = HRESULT(WINAPI*)(int);
        auto set_awareness = reinterpret_cast<SetAwareness>(
            reinterpret_cast<void*>(GetProcAddress(shcore.get(), "SetProcessDpiAwareness")));
        if (set_awareness) {
            // E_ACCESSDENIED means the awareness was already fixed (by a manifest or the
            // system); either way the process is DPI-aware now.
            set_awareness(PROCESS_PER_MONITOR_DPI_AWARE_VALUE);
            return DpiAwareness::PER_MONITOR;
        }
    }
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
        using SetAware = BOOL(WINAPI*)();
        auto set_aware = reinterpret_cast<SetAware>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
        if (set_aware) {
            set_aware();
            return DpiAwareness::SYSTEM;
        }
    }
    return DpiAwareness::UNAVAILABLE;
}

GraphicalSession probe_graphical_session() {
    return {true, false, {}};
}

bool graphical_session_available() {
    return true;
}

bool motion_reduced_by_user() {
    BOOL animated = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animated, 0)) {
        return false;
    }
    return animated == FALSE;
}

}  // namespace vireth::platform

namespace vireth::platform {

namespace {

// The system's own description of a Win32 error code, without the trailing line break.
std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "Windows error " + std::to_string(code);
    }
    return win32::narrow(text);
}

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

bool is_permission_error(DWORD code) {
    constexpr DWORD ELEVATION_REQUIRED =
        740;  // ERROR_ELEVATION_REQUIRED, absent from mingw's headers
    return code == ERROR_ACCESS_DENIED || code == ELEVATION_REQUIRED ||
           code == ERROR_PRIVILEGE_NOT_HELD;
}

std::wstring system_directory() {
    std::wstring buffer(MAX_PATH, L'\0');
    UINT length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length >= buffer.size()) {
        buffer.resize(length);
        length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    }
    buffer.resize(length);
    return buffer;
}

// A handle on the null device that the child may inherit, for all three standard streams.
UniqueHandle open_null_device() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE handle =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        DeleteProcThreadAttributeList(list);
        HeapFree(GetProcessHeap(), 0, list);
    }
};
using UniqueAttributeList =
    std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListDeleter>;

// Restricts what the child inherits to `handles` alone (each named once). Without standard
// handles of its own a child under Wine is handed the parent's standard error all the same, and
// a child holding a caller's pipe keeps that caller waiting; the null device avoids both.
UniqueAttributeList inherit_only(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    auto* list = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
    if (!list) {
        return nullptr;
    }
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        HeapFree(GetProcessHeap(), 0, list);
        return nullptr;
    }
    UniqueAttributeList owned(list);
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
        return nullptr;
    }
    return owned;
}

struct StartedProcess {
    UniqueHandle process;
    UniqueHandle thread;  // its first thread, to resume one started suspended
    DWORD error = 0;      // set when the start failed
};

// Starts a process whose standard input is the null device, and whose standard output and
// standard error go to `output` (an inheritable handle), or else to the null device as well.
StartedProcess create_process(const std::wstring& application, std::wstring command_line,
                              const std::filesystem::path& working_dir, DWORD creation_flags,
                              HANDLE output = nullptr) {
    StartedProcess started;
    UniqueHandle null_device = open_null_device();
    HANDLE null_handle = null_device.get();
    std::vector<HANDLE> inherited = {null_handle};
    if (output) {
        inherited.push_back(output);
    }
    UniqueAttributeList attributes = null_handle ? inherit_only(inherited) : nullptr;
    if (!attributes) {
        started.error = GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
        return started;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_handle;
    startup.StartupInfo.hStdOutput = output ? output : null_handle;
    startup.StartupInfo.hStdError = output ? output : null_handle;
    startup.lpAttributeList = attributes.get();
    PROCESS_INFORMATION information{};
    const std::wstring folder = working_dir.wstring();
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        creation_flags | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo,
                        &information)) {
        started.error = GetLastError();
        return started;
    }
    started.thread.reset(information.hThread);
    started.process.reset(information.hProcess);
    return started;
}

// A private temporary file for the interpreter's output, which the interpreter inherits. The
// system deletes it when its last handle closes, ours or that of a program the batch file left
// running. Unlike an anonymous pipe it never fills, so a batch file that writes a lot never
// waits for us, and one that runs on after a stop never writes into a closed pipe.
UniqueHandle create_output_file(DWORD& error) {
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length > folder.size()) {
        error = GetLastError();
        return nullptr;
    }
    folder.resize(length);
    std::wstring name(MAX_PATH, L'\0');
    if (!GetTempFileNameW(folder.c_str(), L"vir", 0, name.data())) {
        error = GetLastError();
        return nullptr;
    }
    name.resize(name.find(L'\0'));
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        DeleteFileW(name.c_str());
        return nullptr;
    }
    return UniqueHandle(file);
}

// cmd writes to a file in the OEM code page, and so do most console programs it starts.
std::string oem_to_utf8(const std::string& bytes) {
    if (bytes.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                        length);
    return win32::narrow(wide);
}

// The last `limit` bytes written to `file` so far, as UTF-8; empty when nothing can be read.
std::string output_tail(HANDLE file, std::size_t limit) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0) {
        return {};
    }
    const auto total = static_cast<std::uint64_t>(size.QuadPart);
    const std::uint64_t start = total > limit ? total - limit : 0;
    std::string bytes(static_cast<std::size_t>(total - start), '\0');
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(start);
    at.OffsetHigh = static_cast<DWORD>(start >> 32);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, &at)) {
        return {};
    }
    bytes.resize(read);
    return oem_to_utf8(bytes);
}

std::string machine_name(USHORT machine) {
    switch (machine) {
        case IMAGE_FILE_MACHINE_AMD64:
            return "AMD64";
        case IMAGE_FILE_MACHINE_ARM64:
            return "ARM64";
        case IMAGE_FILE_MACHINE_I386:
            return "x86";
        case IMAGE_FILE_MACHINE_ARMNT:
            return "ARM";
        case IMAGE_FILE_MACHINE_IA64:
            return "IA64";
        default:
            return {};
    }
}

std::string processor_architecture_name(WORD architecture) {
    switch (architecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
            return "AMD64";
        case PROCESSOR_ARCHITECTURE_ARM64:
            return "ARM64";
        case PROCESSOR_ARCHITECTURE_INTEL:
            return "x86";
        case PROCESSOR_ARCHITECTURE_ARM:
            return "ARM";
        case PROCESSOR_ARCHITECTURE_IA64:
            return "IA64";
        default:
            return {};
    }
}

}  // namespace

bool registry_available() {
    return true;
}

std::string registry_unavailable_reason() {
    return {};
}

RegistryReadResult read_local_machine_value(std::string_view key_path, std::string_view value_name,
                                            RegistryView view,
                                            std::chrono::milliseconds /*time_limit*/,
                                            const StopRequested& /*stop_requested*/) {
    RegistryReadResult result;
    const REGSAM access =
        KEY_READ | (view == RegistryView::BITS_64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
    HKEY raw_key = nullptr;
    const LSTATUS opened =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, win32::widen(key_path).c_str(), 0, access, &raw_key);
    if (opened != ERROR_SUCCESS) {
        result.error = system_message(static_cast<DWORD>(opened));
        return result;
    }
    const UniqueKey key(raw_key);
    const std::wstring name = win32::widen(value_name);
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS queried = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<std::uint8_t> data;
    // The value may grow between the two calls; ask again until it fits.
    while (queried == ERROR_SUCCESS || queried == ERROR_MORE_DATA) {
        data.resize(size);
        queried = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type,
                                   data.empty() ? nullptr : data.data(), &size);
        if (queried == ERROR_SUCCESS) {
            data.resize(size);
            result.value = RegistryValue{type, std::move(data)};
            return result;
        }
    }
    result.error = system_message(static_cast<DWORD>(queried));
    return result;
}

std::string native_architecture_name() {
    using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    if (HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll")) {
        auto is_wow64_process2 = reinterpret_cast<IsWow64Process2Function>(
            reinterpret_cast<void*>(GetProcAddress(kernel32, "IsWow64Process2")));
        USHORT process_machine = 0;
        USHORT native_machine = 0;
        if (is_wow64_process2 &&
            is_wow64_process2(GetCurrentProcess(), &process_machine, &native_machine)) {
            if (std::string name = machine_name(native_machine); !name.empty()) {
                return name;
            }
        }
    }
    SYSTEM_INFO information{};
    GetNativeSystemInfo(&information);
    return processor_architecture_name(information.wProcessorArchitecture);
}

int pointer_width_bits() {
    return static_cast<int>(sizeof(void*) * 8);
}

std::filesystem::path system_root() {
    const DWORD needed = GetEnvironmentVariableW(L"SystemRoot", nullptr, 0);
    if (needed > 1) {
        std::wstring value(needed, L'\0');
        const DWORD length = GetEnvironmentVariableW(L"SystemRoot", value.data(), needed);
        if (length > 0 && length < needed) {
            value.resize(length);
            return std::filesystem::path(value);
        }
    }
    return std::filesystem::path(L"C:\\Windows");
}

std::optional<std::filesystem::path> find_entry_ignoring_case(const std::filesystem::path& folder,
                                                              std::string_view name) {
    const std::filesystem::path entry = folder / std::filesystem::path(win32::widen(name));
    if (GetFileAttributesW(entry.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return entry;
}

std::string file_name_key(std::string_view path) {
    std::wstring wide = win32::widen(path);
    if (wide.empty()) {
        return {};
    }
    // Upper case character by character, without a language's rules, as NTFS compares names.
    std::wstring upper(wide.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(),
                                     static_cast<int>(wide.size()), upper.data(),
                                     static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (length <= 0) {
        return std::string(path);
    }
    upper.resize(static_cast<std::size_t>(length));
    return win32::narrow(upper);
}

AdminQuery query_admin_rights() {
    AdminQuery query;
    UniqueLibrary shell32{LoadLibraryW(L"shell32.dll")};
    if (!shell32) {
        query.error = "shell32.dll: " + system_message(GetLastError());
        return query;
    }
    using IsUserAnAdminFunction = BOOL(WINAPI*)();
    auto is_user_an_admin = reinterpret_cast<IsUserAnAdminFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell32.get(), "IsUserAnAdmin")));
    if (!is_user_an_admin) {
        query.error = "IsUserAnAdmin: " + system_message(GetLastError());
        return query;
    }
    query.is_admin = is_user_an_admin() != FALSE;
    return query;
}

ElevatedStart start_elevated(const std::filesystem::path& executable, std::string_view parameters) {
    const std::wstring wide_parameters = win32::widen(parameters);
    HINSTANCE result = ShellExecuteW(nullptr, L"runas", executable.c_str(),
                                     wide_parameters.empty() ? nullptr : wide_parameters.c_str(),
                                     nullptr, SW_SHOWNORMAL);
    // ShellExecuteW answers with a value above 32 when it handed the start over.
    const auto code = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(result));
    return {code > 32, code};
}

namespace {

std::uint64_t creation_time(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::optional<ProcessIdentity> identity_of(HANDLE process) {
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return std::nullopt;
    }
    return ProcessIdentity{static_cast<std::int64_t>(GetProcessId(process)),
                           creation_time(created)};
}

bool set_job_limits(HANDLE job, DWORD limits) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION information{};
    information.BasicLimitInformation.LimitFlags = limits;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &information,
                                   sizeof(information)) != FALSE;
}

// A job for one run of the interpreter: every process the interpreter starts, and every process
// those start, belongs to it, so that a time-out can end them all. Should this process end while
// the run goes on (a crash), closing the last handle ends them as well.
UniqueHandle create_run_job(DWORD& error) {
    UniqueHandle job{CreateJobObjectW(nullptr, nullptr)};
    if (!job || !set_job_limits(job.get(), JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE)) {
        error = GetLastError();
        return nullptr;
    }
    return job;
}

// Starts the interpreter suspended, places it in `job` before it runs a single instruction, so
// that nothing it starts can escape the job, and lets it run.
StartedProcess start_in_job(const CommandInterpreterRun& run, HANDLE job, HANDLE output) {
    // The full path, so that a cmd.exe lying in the installer's folder is never the one run.
    const std::wstring interpreter = system_directory() + L"\\cmd.exe";
    std::wstring command_line =
        L"cmd.exe " + win32::widen(command_interpreter_arguments(run.command));
    StartedProcess started = create_process(interpreter, std::move(command_line), run.working_dir,
                                            CREATE_NO_WINDOW | CREATE_SUSPENDED, output);
    if (!started.process) {
        return started;
    }
    if (!AssignProcessToJobObject(job, started.process.get()) ||
        ResumeThread(started.thread.get()) == static_cast<DWORD>(-1)) {
        started.error = GetLastError();
        TerminateProcess(started.process.get(), 1);
        started.process.reset();
    }
    return started;
}

ProcessRunResult wait_for_interpreter(HANDLE process, HANDLE job,
                                      const CommandInterpreterRun& run) {
    ProcessRunResult result;
    const ULONGLONG start = GetTickCount64();
    constexpr DWORD POLL_MS = 50;
    SecondCounter seconds(run.each_second);
    for (;;) {
        seconds.poll();
        DWORD slice = POLL_MS;
        if (run.timeout) {
            const ULONGLONG elapsed = GetTickCount64() - start;
            const auto limit = static_cast<ULONGLONG>(run.timeout->count());
            slice = elapsed >= limit
                        ? 0
                        : static_cast<DWORD>(std::min<ULONGLONG>(POLL_MS, limit - elapsed));
        }
        const DWORD waited = WaitForSingleObject(process, slice);
        if (waited == WAIT_OBJECT_0) {
            DWORD exit_code = 0;
            if (!GetExitCodeProcess(process, &exit_code)) {
                result.description = system_message(GetLastError());
                return result;
            }
            result.status = ProcessRunStatus::EXITED;
            result.exit_code = exit_code;
            return result;
        }
        if (waited == WAIT_FAILED) {
            result.description = system_message(GetLastError());
            return result;
        }
        const bool stop = run.stop_requested && run.stop_requested();
        const bool expired =
            run.timeout && GetTickCount64() - start >= static_cast<ULONGLONG>(run.timeout->count());
        if (stop) {
            // Only the wait ends: the installer runs on to its own end (see run_command_interpreter
            // for the job it is in).
            result.status = ProcessRunStatus::STOPPED;
            return result;
        }
        if (expired) {
            TerminateJobObject(job, 1);
            WaitForSingleObject(process, INFINITE);
            result.status = ProcessRunStatus::TIMED_OUT;
            return result;
        }
    }
}

}  // namespace

ProcessRunResult run_command_interpreter(const CommandInterpreterRun& run) {
    ProcessRunResult result;
    DWORD error = 0;
    const UniqueHandle output = create_output_file(error);
    if (!output) {
        result.description = system_message(error);
        return result;
    }
    const UniqueHandle job = create_run_job(error);
    if (!job) {
        result.description = system_message(error);
        return result;
    }
    const StartedProcess started = start_in_job(run, job.get(), output.get());
    if (!started.process) {
        result.status = is_permission_error(started.error) ? ProcessRunStatus::PERMISSION_DENIED
                                                           : ProcessRunStatus::FAILED;
        result.description = system_message(started.error);
        return result;
    }
    if (run.started) {
        if (const auto identity = identity_of(started.process.get())) {
            run.started(*identity);
        }
    }
    result = wait_for_interpreter(started.process.get(), job.get(), run);
    if (result.status != ProcessRunStatus::TIMED_OUT) {
        // Closing the job's handle must end nothing now: what runs on after a stop or after the
        // interpreter's own end is left to finish.
        set_job_limits(job.get(), 0);
    }
    result.output = output_tail(output.get(), KEPT_OUTPUT_BYTES);
    return result;
}

namespace {

// The process `identity` names, open, while it runs and started when `identity` says; an empty
// handle otherwise.
UniqueHandle open_running(const ProcessIdentity& identity) {
    if (identity.id <= 0 || identity.id > static_cast<std::int64_t>(MAXDWORD)) {
        return UniqueHandle{};
    }
    UniqueHandle process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                     static_cast<DWORD>(identity.id))};
    // A process that has ended can still be opened while anyone holds a handle to it.
    if (!process || WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) {
        return UniqueHandle{};
    }
    const auto found = identity_of(process.get());
    if (!found || found->start_time != identity.start_time) {
        return UniqueHandle{};
    }
    return process;
}

}  // namespace

bool process_is_running(const ProcessIdentity& identity) {
    return static_cast<bool>(open_running(identity));
}

bool is_running_command_interpreter(const ProcessIdentity& identity) {
    const UniqueHandle process = open_running(identity);
    if (!process) {
        return false;
    }
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    if (!QueryFullProcessImageNameW(process.get(), 0, image.data(), &length)) {
        return false;
    }
    image.resize(length);
    const std::wstring interpreter = system_directory() + L"\\cmd.exe";
    return CompareStringOrdinal(image.c_str(), static_cast<int>(image.size()), interpreter.c_str(),
                                static_cast<int>(interpreter.size()), TRUE) == CSTR_EQUAL;
}

DetachedStartResult start_detached(const std::filesystem::path& executable,
                                   const std::filesystem::path& working_dir) {
    DetachedStartResult result;
    const std::wstring path = executable.wstring();
    std::wstring command_line = path.find(L' ') == std::wstring::npos ? path : L"\"" + path + L"\"";
    StartedProcess started =
        create_process(path, std::move(command_line), working_dir, DETACHED_PROCESS);
    if (!started.process) {
        result.permission_denied = is_permission_error(started.error);
        result.description = system_message(started.error);
        return result;
    }
    result.started = true;  // both handles are closed here; the game runs on its own
    return result;
}

}  // namespace vireth::platform

namespace vireth::platform {

bool is_link_or_junction(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace vireth::platform
