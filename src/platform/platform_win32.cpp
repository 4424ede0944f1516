// Win32 side of the platform layer: wide-character calls and std::filesystem::path only, so
// that non-ASCII folder names survive.

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <shellapi.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <system_error>

#include "platform/platform.h"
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

bool graphical_session_available() {
    return true;
}

}  // namespace vireth::platform

namespace vireth::platform {

bool is_link_or_junction(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace vireth::platform
