/*
 * Puts a catch-all around Qt's delivery of each event and reports what it catches.
 */
#include "ui/installer_application.h"

#include "ui/fatal_error.h"

namespace vireth {

InstallerApplication::InstallerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool InstallerApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handle_uncaught_exception(std::current_exception());
        // Tells Qt the event went unhandled, as the handler never finished.
        return false;
    }
}

}  // namespace vireth
