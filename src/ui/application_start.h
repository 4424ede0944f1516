#pragma once

#include <QApplication>

namespace vireth {

// Sends every exception that escapes an event handler to handle_uncaught_exception; the event
// loop, and the window, go on.
class InstallerApplication : public QApplication {
    Q_OBJECT

public:
    InstallerApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The second centring: the window's screen (or the primary one) halves rounded toward negative
// infinity, so a screen smaller than the window gives negative offsets.
QPoint centred_position(const QRect& screen_geometry, const QSize& window_size);

// Creates the application object and the main window, shows it and runs the event loop; the
// loop's result is the exit code.
int run_application_start();

}  // namespace vireth
