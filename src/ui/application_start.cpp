/*
 * Brings up the main window and runs the Qt event loop until the application quits. The
 * application object comes first, then its identity and a check that icons can be drawn, and only
 * then the window. A watcher tied to the same base folder lives beside the window and brings it
 * forward on request.
 */
#include "ui/application_start.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include "engine/core/logger.h"
#include "engine/core/version.h"
#include "ui/icon_loader.h"
#include "ui/icon_render.h"
#include "ui/installer_window.h"
#include "ui/process_setup.h"
#include "ui/second_start.h"
#include "ui/startup_checks.h"

namespace vireth {

namespace {

// Throws MissingComponentError, which leaves run_application_start before any window is built.
void verify_toolkit_components() {
    // Without what draws them, every icon would be blank.
    if (const std::optional<QString> missing = missing_icon_component()) {
        throw MissingComponentError(missing->toStdString());
    }
}

}  // namespace

int run_application_start(const std::filesystem::path& base_dir, const ConfigMap& config) {
    // The administrator dialog may have needed it already.
    ensure_application();
    QApplication::setApplicationName("Vireth Installer");
    QApplication::setOrganizationName("Vireth");
    QApplication::setApplicationVersion(INSTALLER_VERSION);
    verify_toolkit_components();

    const auto logger = get_logger();
    const QString icon_path = resources_directory() + "icon.ico";
    // A missing icon file costs only the window icon: it is logged and start-up goes on.
    if (QFileInfo::exists(icon_path)) {
        QApplication::setWindowIcon(QIcon(icon_path));
        logger->info("Application icon loaded: {}", icon_path.toStdString());
    } else {
        logger->warn("Application icon not found: {}", icon_path.toStdString());
    }

    logger->info("Creating main window...");
    InstallerWindow window(base_dir, config);
    // A second start in this folder brings this window forward instead of opening another.
    const SecondStartWatcher second_starts(base_dir);
    // The lambda's reference to the window stays valid because the watcher is declared after it
    // and so is destroyed first.
    QObject::connect(&second_starts, &SecondStartWatcher::forward_requested, &window,
                     [&window] { bring_forward(window); });
    window.show();
    window.raise();
    window.activateWindow();
    // Handles the events the show has queued, so that the window can be painted before the event
    // loop starts.
    QApplication::processEvents();
    window.repaint();
    logger->info("Main window displayed - entering event loop");

    const int exit_code = QApplication::exec();
    logger->info("Application exiting with code: {}", exit_code);
    return exit_code;
}

}  // namespace vireth
