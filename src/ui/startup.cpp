/*
 * Carries the process from its first moments to a usable toolkit, and reports failures on the way.
 * The argument list and the box presenter live in one static state, so an application object or a
 * message box can be made at whatever point a failure needs it. show_startup_box prefers the
 * presenter and otherwise creates the application on demand; handle_uncaught_exception logs first,
 * then goes through that box when it can. The remaining functions word the banner and the
 * configuration summary and throw when TLS or a display is missing.
 */
#include "ui/startup.h"

#include <iostream>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include "engine/logger.h"
#include "engine/utf8.h"
#include "platform/platform.h"
#include "ui/components/message_box.h"

namespace vireth {

namespace {

// The pointers refer to the characters inside argument_texts, so the texts must not be changed
// without rebuilding the pointers. The mutex guards the presenter.
struct StartupState {
    std::mutex mutex;
    StartupBoxPresenter presenter;
    std::vector<std::string> argument_texts;
    std::vector<char*> argument_pointers;
    // Does not count the null pointer that ends argument_pointers.
    int argument_count = 0;
};

// A function-local static is built on first use, so the state is ready for a caller that runs
// before main's own code.
StartupState& state() {
    static StartupState instance;
    return instance;
}

// Clang is tested first because it also defines __GNUC__, or _MSC_VER when it stands in for the
// Microsoft compiler.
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

// A string is returned bare, where dump() would put it in quotes; numbers, arrays and objects keep
// their JSON form, so [1,2] reads "[1,2]".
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

// An absent key and a null value both read "None".
std::string summary_value(const ConfigMap& config, const char* key) {
    const auto found = config.find(key);
    return found == config.end() ? "None" : value_text(*found);
}

void create_application_if_needed() {
    if (QCoreApplication::instance()) {
        return;
    }
    // QApplication keeps a reference to the count and expects the argument array to outlive it, so
    // both come from the static state and never from locals.
    StartupState& startup = state();
    if (startup.argument_pointers.empty()) {
        remember_arguments(0, nullptr);
    }
    // Deliberately never destroyed: it lives until the process ends, like the one main creates.
    new QApplication(startup.argument_count, startup.argument_pointers.data());
}

std::string display_advice() {
    std::string program;
    // This text is built while another error is being reported; a failed path lookup must not take
    // that error's place, so the plain program name serves instead.
    try {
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
        // An unset or empty variable splits into one empty entry, which would otherwise make the
        // search look in "/platforms" at the root.
        if (!folder.isEmpty()) {
            folders.append(folder);
        }
    }
    for (const QString& folder : folders) {
        // A file counts when its name contains "qwayland", whatever stands around it. A folder
        // that does not exist gives an empty list, not an error.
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
    // The plugin matters only when Wayland is the sole way to a display; with an X server
    // answering, its absence is no obstacle.
    if (session.wayland_only && !wayland_plugin_installed()) {
        throw MissingComponentError(
            "the Qt Wayland platform plugin (only a Wayland compositor answers, and no X server)",
            "Install the Qt 6 Wayland plugin (Debian, Ubuntu: sudo apt install qt6-wayland), or "
            "start the installer where an X server answers (DISPLAY).");
    }
}

// Also false when no application exists, so the caller has to tell that case from being on another
// thread.
bool on_interface_thread() {
    QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

}  // namespace

void prepare_process() {
    platform::make_process_dpi_aware();
    for (const auto& [name, value] : ENVIRONMENT_DEFAULTS) {
        platform::set_environment_variable(name, value);
    }
}

// A null argv takes the list from the platform and ignores argc. Every call rebuilds the storage
// and so invalidates earlier pointers: do not call it once an application object holds them.
void remember_arguments(int argc, char** argv) {
    StartupState& startup = state();
    startup.argument_texts.clear();
    if (argv) {
        startup.argument_texts.assign(argv, argv + argc);
    } else {
        startup.argument_texts = platform::process_arguments();
    }
    // Qt needs at least one argument, the program's name.
    if (startup.argument_texts.empty()) {
        startup.argument_texts.emplace_back("vireth-installer");
    }
    // Pointers are taken only after the list is complete: a growing vector moves its strings, and
    // a short string's characters may move with it.
    startup.argument_pointers.clear();
    for (std::string& text : startup.argument_texts) {
        startup.argument_pointers.push_back(text.data());
    }
    startup.argument_count = static_cast<int>(startup.argument_texts.size());
    // Ends the array as C does, argv[argc] being null: two arguments give a count of 2 and three
    // pointers.
    startup.argument_pointers.push_back(nullptr);
}

int& remembered_argc() {
    // The closing null makes the array non-empty after any remember_arguments call, so an empty
    // one means none has happened yet.
    if (state().argument_pointers.empty()) {
        remember_arguments(0, nullptr);
    }
    return state().argument_count;
}

char** remembered_argv() {
    if (state().argument_pointers.empty()) {
        remember_arguments(0, nullptr);
    }
    return state().argument_pointers.data();
}

void set_startup_box_presenter(StartupBoxPresenter presenter) {
    const std::lock_guard lock(state().mutex);
    state().presenter = std::move(presenter);
}

void show_startup_box(const std::string& title, const std::string& text) {
    // Copied under the lock and called outside it, so a slow presenter holds nobody up and one
    // that sets another presenter does not deadlock.
    StartupBoxPresenter presenter;
    {
        const std::lock_guard lock(state().mutex);
        presenter = state().presenter;
    }
    if (presenter) {
        presenter(title, text);
        return;
    }
    // An existing application skips the probe; only creating a new one depends on whether a
    // session can be opened.
    if (!QCoreApplication::instance() && !platform::graphical_session_available()) {
        return;  // the message already went to standard output and the log
    }
    create_application_if_needed();
    show_message_box(nullptr, QMessageBox::Critical, QString::fromStdString(title),
                     QString::fromStdString(text));
}

void handle_uncaught_exception(std::exception_ptr failure) {
    const FailureReport report = describe_failure(failure);
    // Logged before any box is tried, so the record exists even if showing the box fails or takes
    // long.
    get_logger()->critical("Uncaught exception\n{}", report.trace);

    const std::string text = "An unexpected error occurred:\n" + report.description +
                             "\n\nPlease check the log file for details.";
    try {
        // Another thread queues the box and goes on at once, which is why the lambda holds its own
        // copy of the text. With no application at all there is no box, only the log and standard
        // error.
        if (on_interface_thread()) {
            show_startup_box("Fatal Error", text);
        } else if (QCoreApplication* application = QCoreApplication::instance()) {
            // A box is a widget, and widgets live on the interface thread only.
            QMetaObject::invokeMethod(
                application, [text] { show_startup_box("Fatal Error", text); },
                Qt::QueuedConnection);
        }
    } catch (...) {
        // The report below must still be written.
    }
    std::cerr << "Uncaught exception: " << report.description << '\n' << report.trace << std::endl;
}

std::string runtime_version_text() {
    // qVersion() names the Qt loaded now, QT_VERSION_STR the one compiled against; the two can
    // differ with shared libraries.
    return std::string("Runtime: Qt ") + qVersion() + " (built with " + QT_VERSION_STR + "), " +
           compiler_text() + ", C++" + std::to_string(__cplusplus) + ", libcurl " +
           curl_version_info(CURLVERSION_NOW)->version;
}

std::vector<std::string> configuration_summary(const ConfigMap& config) {
    const auto dlls = config.find("directx_dlls");
    // A list of three gives "3"; an absent key gives "not a list (None)", so a wrong setting shows
    // in the summary instead of stopping start-up.
    const std::string dll_count =
        dlls != config.end() && dlls->is_array()
            ? std::to_string(dlls->size())
            : "not a list (" + summary_value(config, "directx_dlls") + ")";
    return {
        "Configuration loaded successfully",
        "Client URL: " + summary_value(config, "client_download_url"),
        "DirectX DLLs to check: " + dll_count,
        "Require admin: " + summary_value(config, "require_admin"),
        "Screen dim enabled: " + summary_value(config, "enable_screen_dim"),
    };
}

void verify_runtime_components() {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    // features is a bit mask, and a clear SSL bit means this libcurl cannot do HTTPS. It is tested
    // before the display, so with both missing TLS is the one reported.
    if (!curl || (curl->features & CURL_VERSION_SSL) == 0) {
        throw MissingComponentError(
            "libcurl was built without TLS support, so HTTPS is unavailable");
    }
    verify_display();
}

}  // namespace vireth
