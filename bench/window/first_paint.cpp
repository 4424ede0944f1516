// Start to first paint: runs the installer's own start-up (process preparation, log, configuration,
// application object, window) or, with --bare, a plain widget of the same size started the same
// way, and exits at the window's first paint. With --bare-text the plain widget also shows one line
// of text in the default font: the fixed price of drawing any text at all (starting fontconfig,
// loading a face, shaping), which the bare widget never pays. Timed from outside with hyperfine.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <cstring>
#include <memory>

#include "engine/core/config_loader.h"
#include "engine/core/logger.h"
#include "ui/installer_window.h"
#include "ui/process_setup.h"

namespace {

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
            auto* line = new QLabel(QStringLiteral("Checking system requirements..."), &window);
            line->move(20, 20);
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
