// The system's description, Wine's version (when Wine runs this Windows program) and the user's
// own folder on Windows.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace vireth::platform {

namespace {

// RtlGetVersion tells the true version; GetVersionEx answers what the manifest claims.
struct OsVersion {
    // The fields match RTL_OSVERSIONINFOW in order and width, because RtlGetVersion fills this
    // memory by offset; reordering or resizing one would misplace the values.
    ULONG size;
    ULONG major;
    ULONG minor;
    ULONG build;
    ULONG platform;
    WCHAR service_pack[128];
};

// Null when ntdll lacks the export, so callers must test the result before calling it. The cast
// checks nothing: the signature and calling convention named in Function have to be the export's
// own.
template <typename Function>
Function ntdll_function(const char* name) {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(ntdll, name)))
               : nullptr;
}

// Wine's ntdll exports its own version; Windows' does not.
std::string running_wine_version() {
    using WineGetVersion = const char*(CDECL*)();
    const auto get_version = ntdll_function<WineGetVersion>("wine_get_version");
    return get_version ? std::string(get_version()) : std::string();
}

// Wine hands back two C strings through the out-parameters; either one left null is shown as "?".
std::string wine_host() {
    using WineGetHostVersion = void(CDECL*)(const char**, const char**);
    const auto get_host = ntdll_function<WineGetHostVersion>("wine_get_host_version");
    if (!get_host) {
        return {};
    }
    const char* system_name = nullptr;
    const char* release = nullptr;
    get_host(&system_name, &release);
    return std::string(system_name ? system_name : "?") + " " + (release ? release : "?");
}

}  // namespace

std::string system_description() {
    using RtlGetVersion = LONG(WINAPI*)(OsVersion*);
    std::string text = "Windows";
    if (const auto get_version = ntdll_function<RtlGetVersion>("RtlGetVersion")) {
        OsVersion version{};
        version.size = sizeof version;
        if (get_version(&version) == 0) {
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about " " + std::string.
            text += ' ';
            text += std::to_string(version.major);
            text += '.';
            text += std::to_string(version.minor);
            text += " build ";
            text += std::to_string(version.build);
        }
    }
    if (const std::string wine = running_wine_version(); !wine.empty()) {
        text += " under Wine " + wine + " (" + wine_host() + ")";
    }
    return text;
}

// The answer comes from a function inside this process, so there is no wait for a stop request to
// cut short.
std::string wine_version(const StopRequested&) {
    return running_wine_version();
}

std::filesystem::path user_state_folder() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    // An unset and an empty LOCALAPPDATA both lead to the temporary folder.
    if (local && *local) {
        return std::filesystem::path(local) / "Vireth";
    }
    return std::filesystem::temp_directory_path() / "Vireth";
}

}  // namespace vireth::platform
