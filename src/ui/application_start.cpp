#include "ui/application_start.h"

#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QScreen>
#include <QWindow>

#include "engine/logger.h"
#include "engine/version.h"
#include "ui/fatal_error.h"
#include "ui/icon_loader.h"
#include "ui/installer_window.h"
#include "ui/process_setup.h"
#include "ui/startup_checks.h"

namespace vireth {

namespace {

int floor_half(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

void verify_toolkit_components() {
    // The icons are SVG; without the image-format plugin every icon would be blank.
    if (!QImageReader::supportedImageFormats().contains("svg")) {
        throw MissingComponentError("Qt SVG image format plugin (imageformats/qsvg)");
    }
}

}  // namespace

InstallerApplication::InstallerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool InstallerApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handle_uncaught_exception(std::current_exception());
        return false;
    }
}

QPoint centred_position(const QRect& screen_geometry, const QSize& window_size) {
    return {floor_half(screen_geometry.width() - window_size.width()) + screen_geometry.left(),
            floor_half(screen_geometry.height() - window_size.height()) + screen_geometry.top()};
}

int run_application_start() {
    QApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    InstallerApplication application(remembered_argc(), remembered_argv());
    QApplication::setApplicationName("Vireth Installer");
    QApplication::setOrganizationName("Vireth");
    QApplication::setApplicationVersion(INSTALLER_VERSION);
    verify_toolkit_components();

    const auto logger = get_logger();
    const QString icon_path = resources_directory() + "icon.ico";
    if (QFileInfo::exists(icon_path)) {
        QApplication::setWindowIcon(QIcon(icon_path));
        logger->info("Application icon loaded: {}", icon_path.toStdString());
    } else {
        logger->warn("Application icon not found: {}", icon_path.toStdString());
    }

    logger->info("Creating main window...");
    InstallerWindow window;
    QScreen* screen =
        window.windowHandle() ? window.windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        window.move(centred_position(screen->geometry(), window.size()));
    }
    window.show();
    window.raise();
    window.activateWindow();
    QApplication::processEvents();
    window.repaint();
    logger->info("Main window displayed - entering event loop");

    const int exit_code = QApplication::exec();
    logger->info("Application exiting with code: {}", exit_code);
    return exit_code;
}

}  // namespace vireth
