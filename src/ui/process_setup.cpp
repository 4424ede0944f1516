/*
 * Sets process defaults, then builds the application object on demand from a stored copy of the
 * arguments. That copy sits in a function-local static, because Qt goes on referring to argc and
 * argv while the application exists. prepare_process has to come first, since Qt reads its scaling
 * variables during start-up.
 */
#include "ui/process_setup.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/icon_loader.h"
#include "ui/installer_application.h"

namespace vireth {

namespace {

struct RememberedArguments {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int count = 0;
};

RememberedArguments& arguments() {
    static RememberedArguments instance;
    return instance;
}

}  // namespace

void prepare_process() {
    platform::make_process_dpi_aware();
    for (const auto& [name, value] : ENVIRONMENT_DEFAULTS) {
        if (!std::getenv(name)) {
            platform::set_environment_variable(name, value);
        }
    }
}

void remember_arguments(int argc, char** argv) {
    RememberedArguments& startup = arguments();
    startup.texts.clear();
    if (argv) {
        startup.texts.assign(argv, argv + argc);
    } else {
        startup.texts = platform::process_arguments();
    }
    if (startup.texts.empty()) {
        startup.texts.emplace_back("vireth-installer");
    }
    // Pointers are taken only once texts is complete: a later append could move the strings and
    // leave them dangling.
    startup.pointers.clear();
    for (std::string& text : startup.texts) {
        startup.pointers.push_back(text.data());
    }
    startup.count = static_cast<int>(startup.texts.size());
    // The closing null is not counted: one text gives count 1 and two pointers. It also keeps
    // pointers non-empty, which marks the list as filled.
    startup.pointers.push_back(nullptr);
}

int& remembered_argc() {
    if (arguments().pointers.empty()) {
        remember_arguments(0, nullptr);
    }
    return arguments().count;
}

char** remembered_argv() {
    if (arguments().pointers.empty()) {
        remember_arguments(0, nullptr);
    }
    return arguments().pointers.data();
}

void ensure_application() {
    if (QCoreApplication::instance()) {
        return;
    }
    // Takes effect only when set before the application object is constructed.
    QApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    // Fusion under the style sheet on every system, so Windows draws the window as Linux
    // does: no native focus rectangle inside the sheet's own focus ring.
    QApplication::setStyle(QStringLiteral("Fusion"));
    new InstallerApplication(remembered_argc(), remembered_argv());
    register_bundled_fonts();
}

}  // namespace vireth
