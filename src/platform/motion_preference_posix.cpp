// The desktop's "reduce motion" wish as GTK keeps it: GNOME, Xfce and most GTK desktops write
// gtk-enable-animations into the user's GTK 3 settings file when animations are turned off.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix_process.h"

namespace vireth::platform {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char character) {
        return std::isspace(static_cast<unsigned char>(character)) != 0;
    };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string lower_case(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char character) {
        return static_cast<char>(std::tolower(character));
    });
    return lower;
}

std::filesystem::path gtk_settings_path() {
    const std::string configured = posix::environment_text("XDG_CONFIG_HOME");
    const std::filesystem::path config =
        configured.empty() ? std::filesystem::path(posix::environment_text("HOME")) / ".config"
                           : std::filesystem::path(configured);
    return config / "gtk-3.0" / "settings.ini";
}

}  // namespace

bool motion_reduced_by_user() {
    std::ifstream settings(gtk_settings_path());
    bool in_settings = false;
    for (std::string line; std::getline(settings, line);) {
        const std::string_view entry = trimmed(line);
        if (entry.empty() || entry.front() == '#' || entry.front() == ';') {
            continue;
        }
        if (entry.front() == '[') {
            in_settings = entry == "[Settings]";
            continue;
        }
        const std::size_t equals = entry.find('=');
        if (!in_settings || equals == std::string_view::npos ||
            trimmed(entry.substr(0, equals)) != "gtk-enable-animations") {
            continue;
        }
        // GLib's key files write a boolean as true or false; 0 and 1 are read as well.
        const std::string value = lower_case(trimmed(entry.substr(equals + 1)));
        return value == "false" || value == "0";
    }
    return false;
}

}  // namespace vireth::platform
