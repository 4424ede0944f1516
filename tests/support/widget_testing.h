#pragma once
// Helpers for tests that build widgets under the QApplication of qt_test_main.cpp.

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace vireth::test_support {

// Runs the event loop until `done` holds or `timeout_ms` has passed, for animations that must
// reach their end. Returns whether `done` holds.
inline bool process_events_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeout_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// The widget as drawn, with the style sheet applied.
inline QImage render_widget(QWidget* widget) {
    widget->ensurePolished();
    widget->adjustSize();
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

// Saves the widget as drawn into screenshots/NAME.png below the current folder (the build tree
// when CTest runs the test), for people to look at.
inline void save_screenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    widget.grab().save(QString::fromStdString((folder / (name + ".png")).string()));
}

}  // namespace vireth::test_support

// Readable colours in failure messages ("#4f46e5" rather than the object's bytes).
inline void PrintTo(const QColor& color, std::ostream* out) {
    *out << color.name(QColor::HexArgb).toStdString();
}
