/*
 * Produces the start-up texts about the build and the configuration, and checks that the process
 * can use HTTPS and, if it shows a window, a display. The summary functions only return text,
 * tolerating absent or oddly typed settings. verify_runtime_components reports the first unmet
 * need by throwing MissingComponentError, with specific advice for display problems.
 */
#include "ui/startup_checks.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <QtGlobal>

#include "engine/core/config_keys.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/transfer/transfer_public.h"
#include "platform/platform.h"

namespace vireth {

namespace {

std::string compiler_text() {
#if defined(__clang__)
    return "Clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#elif defined(_MSC_VER)
    return "MSVC " + std::to_string(_MSC_FULL_VER);
#else
    return "an unknown compiler";
#endif
}

// Strings are returned bare because dump would put them in quotes; numbers, lists and objects take
// their JSON form.
std::string value_text(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return bool_text(value.get<bool>());
    }
    if (value.is_null()) {
        return "None";
    }
    return value.dump();
}

std::string summary_value(const ConfigMap& config, const char* key) {
    const auto found = config.find(key);
    return found == config.end() ? "None" : value_text(*found);
}

std::string display_advice() {
    std::string program;
    try {
        // This runs while the MissingComponentError is being built, so an exception that escaped
        // here would take its place. A plain program name stands in when the path cannot be had.
        program = path_to_utf8(platform::executable_path());
    } catch (...) {
        program = "vireth-installer";
    }
    return "Start the installer from a desktop session, or under a virtual display: xvfb-run -a "
           "\"" +
           program + "\"";
}

// A Wayland compositor alone is enough only with the toolkit's Wayland plugin, which is a
// package of its own.
bool wayland_plugin_installed() {
    QStringList folders = {QLibraryInfo::path(QLibraryInfo::PluginsPath)};
    for (const QString& folder : qEnvironmentVariable("QT_PLUGIN_PATH").split(':')) {
        // Splitting an unset variable still gives one empty entry, which would otherwise search
        // "/platforms" at the root.
        if (!folder.isEmpty()) {
            folders.append(folder);
        }
    }
    for (const QString& folder : folders) {
        // Only looks for a file of that name; the plugin is not loaded.
        if (!QDir(folder + "/platforms").entryList({"*qwayland*"}, QDir::Files).isEmpty()) {
            return true;
        }
    }
    return false;
}

void verify_display() {
    const platform::GraphicalSession session = platform::probe_graphical_session();
    if (!session.usable) {
        throw MissingComponentError("a display to show the window on (" + session.problem + ")",
                                    display_advice());
    }
    if (session.wayland_only && !wayland_plugin_installed()) {
        throw MissingComponentError(
            "the Qt Wayland platform plugin (only a Wayland compositor answers, and no X server)",
            "Install the Qt 6 Wayland plugin (Debian, Ubuntu: sudo apt install qt6-wayland), or "
            "start the installer where an X server answers (DISPLAY).");
    }
}

}  // namespace

std::string runtime_version_text() {
    // qVersion gives the Qt library loaded at run time, QT_VERSION_STR the headers compiled
    // against; the two can differ.
    return std::string("Runtime: Qt ") + qVersion() + " (built with " + QT_VERSION_STR + "), " +
           compiler_text() + ", C++" + std::to_string(__cplusplus) + ", " +
           transfer_library_version();
}

std::vector<std::string> configuration_summary(const ConfigMap& config, bool file_used) {
    const auto dlls = config.find(config_keys::DIRECTX_DLLS);
    // A count makes sense only for a list. A missing key reads "not a list (None)", and the string
    // "abc" reads "not a list (abc)".
    const std::string dll_count =
        dlls != config.end() && dlls->is_array()
            ? std::to_string(dlls->size())
            : "not a list (" + summary_value(config, config_keys::DIRECTX_DLLS) + ")";
    return {
        file_used ? "Configuration loaded successfully" : "Using the default configuration",
        "Client URL: " + summary_value(config, config_keys::CLIENT_DOWNLOAD_URL),
        "DirectX DLLs to check: " + dll_count,
        "Require admin: " + summary_value(config, config_keys::REQUIRE_ADMIN),
        "Screen dim enabled: " + summary_value(config, config_keys::ENABLE_SCREEN_DIM),
    };
}

void verify_runtime_components(bool window) {
    // Needed with or without a window, so it is tested first; a run without a window skips the
    // display check.
    if (!https_supported()) {
        throw MissingComponentError(
            "libcurl was built without TLS support, so HTTPS is unavailable");
    }
    if (window) {
        verify_display();
    }
}

}  // namespace vireth
