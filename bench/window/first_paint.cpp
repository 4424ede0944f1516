// Start to first paint: runs the installer's own start-up (process preparation, log, configuration,
// application object, window) or, with --bare, a plain widget of the same size started the same
// way, and exits at the window's first paint. With --bare-text the plain widget also shows the
// texts of the installer's first screen, as many and as long, in the default font: the fixed price
// of drawing that much text at all (starting fontconfig, loading a face, shaping each line), which
// the bare widget never pays. Timed from outside (bench/window.sh).

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>
#include <memory>

#include "engine/core/config_loader.h"
#include "engine/core/logger.h"
#include "ui/installer_window.h"
#include "ui/process_setup.h"

namespace {

// What the installer's first frame shows: the title bar, the heading, four cards (title, text and
// pill each), the five install-area buttons and the status line.
constexpr const char* FIRST_SCREEN_TEXTS[] = {
    "Vireth Installer",
    "\u2715",
    "System Requirements",
    "System Architecture (x64)",
    "Checking...",
    "WAITING",
    "VC++ 2015-2022 Redistributable",
    "Checking...",
    "WAITING",
    "DirectX 9 Runtime",
    "Checking...",
    "WAITING",
    "Game Files (main.exe)",
    "Checking...",
    "WAITING",
    "\u26a1 Auto Install All",
    "Install VC++",
    "Install DirectX",
    "Download Game Client",
    "Exit",
    "Checking system requirements...",
};

class ExitOnFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The first paint of any widget of the window: an opaque child may cover the window
        // itself, which then receives no paint event of its own.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            QCoreApplication::exit(0);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool bare_text = argc > 1 && std::strcmp(argv[1], "--bare-text") == 0;
    const bool bare = bare_text || (argc > 1 && std::strcmp(argv[1], "--bare") == 0);
    vireth::prepare_process();
    vireth::remember_arguments(argc, argv);
    ExitOnFirstPaint filter;
    if (bare) {
        QApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
        QApplication application(vireth::remembered_argc(), vireth::remembered_argv());
        QWidget window;
        window.setFixedSize(500, 680);
        if (bare_text) {
            auto* column = new QVBoxLayout(&window);
            for (const char* text : FIRST_SCREEN_TEXTS) {
                column->addWidget(new QLabel(QString::fromUtf8(text), &window));
            }
        }
        application.installEventFilter(&filter);
        window.show();
        return QApplication::exec();
    }
    const auto base_dir = vireth::get_base_dir();
    vireth::setup_logging(base_dir);
    const vireth::ConfigMap config = vireth::load_config(base_dir);
    vireth::ensure_application();
    vireth::InstallerWindow window(base_dir, config);
    QCoreApplication::instance()->installEventFilter(&filter);
    window.show();
    const int code = QApplication::exec();
    // The first check may still run; the window's destructor waits for it.
    return code;
}
