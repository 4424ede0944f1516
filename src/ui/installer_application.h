#pragma once

#include <QApplication>

namespace vireth {

// The one application object of the process (ensure_application creates it). It sends every
// exception that escapes an event handler to handle_uncaught_exception; the event loop, and
// the window, go on.
class InstallerApplication : public QApplication {
    Q_OBJECT

public:
    InstallerApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vireth
