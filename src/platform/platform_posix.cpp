// POSIX side of the platform layer. On Linux, Wine plays the part of Windows.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/platform.h"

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

void set_environment_variable(std::string_view name, std::string_view value) {
    if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
        throw std::system_error(errno, std::generic_category(), "setenv");
    }
}

DpiAwareness make_process_dpi_aware() {
    // Neither shcore nor user32 exists here; the toolkit handles scaling on its own.
    return DpiAwareness::UNAVAILABLE;
}

bool graphical_session_available() {
    const char* requested = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = requested ? requested : "";
    if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) {
        return true;  // offscreen, minimal, vnc and the like need no display server
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

}  // namespace vireth::platform

namespace vireth::platform {

bool is_link_or_junction(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

}  // namespace vireth::platform
