#include "ui/fatal_error.h"

#include <iostream>

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include "engine/core/logger.h"
#include "engine/core/seam.h"
#include "platform/platform.h"
#include "ui/components/message_box.h"
#include "ui/process_setup.h"

namespace vireth {

namespace {

Seam<StartupBoxPresenter>& presenter_seam() {
    static Seam<StartupBoxPresenter> seam;
    return seam;
}

// The box itself, unless a test presents it in its place.
void show_critical_box(const std::string& title, const std::string& text) {
    if (!QCoreApplication::instance() && !platform::graphical_session_available()) {
        return;  // the message already went to standard output and the log
    }
    ensure_application();
    show_message_box(nullptr, QMessageBox::Critical, QString::fromStdString(title),
                     QString::fromStdString(text));
}

bool on_interface_thread() {
    QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

}  // namespace

void set_startup_box_presenter(StartupBoxPresenter presenter) {
    presenter_seam().replace(std::move(presenter));
}

void show_startup_box(const std::string& title, const std::string& text) {
    presenter_seam().call(show_critical_box, title, text);
}

void handle_uncaught_exception(std::exception_ptr failure) {
    const FailureReport report = describe_failure(failure);
    get_logger()->log_lines(LogLevel::CRITICAL, "Uncaught exception", report.trace_lines);

    const std::string text = "An unexpected error occurred:\n" + report.description +
                             "\n\nPlease check the log file for details.";
    try {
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

}  // namespace vireth
