/*
 * Handles both ends of a repeated start, with the game folder as the meeting point. The new copy
 * asks, logs the outcome and turns it into a result code. The running copy polls its record on a
 * timer and emits a signal when it takes a request; the watcher itself never touches the window.
 */
#include "ui/second_start.h"

#include <QWidget>

#include "engine/core/game_folder_lock.h"
#include "engine/core/logger.h"
#include "ui/fatal_error.h"

namespace vireth {

namespace {

// Often enough that the window comes at once to the player's eye, seldom enough to cost nothing.
constexpr int LOOK_INTERVAL_MS = 250;

}  // namespace

int answer_second_start(const std::filesystem::path& base_dir) {
    const auto logger = get_logger();
    const ForwardRequest request = ask_window_forward(base_dir);
    // Only ANSWERED returns from inside the switch; the other answers break out to share the
    // message box and result 1.
    switch (request.answer) {
        case ForwardAnswer::ANSWERED:
            logger->info(
                "The window of the installer already running here (process {}) was brought "
                "forward",
                request.window_process.id);
            return 0;
        case ForwardAnswer::NO_ANSWER:
            logger->warn(
                "The installer already running here (process {}) did not answer within {} ms; "
                "it may hang",
                request.window_process.id, FORWARD_ANSWER_LIMIT.count());
            break;
        case ForwardAnswer::NO_WINDOW:
            logger->info("No window of the installer running here to bring forward");
            break;
    }
    show_startup_box("Vireth Installer", ALREADY_RUNNING_MESSAGE);
    return 1;
}

SecondStartWatcher::SecondStartWatcher(const std::filesystem::path& base_dir, QObject* parent)
    : QObject(parent), _record(base_dir) {
    connect(&_timer, &QTimer::timeout, this, &SecondStartWatcher::_look);
    // Ticks need a running event loop. A request made 50 ms after one look waits about 200 ms for
    // the next.
    _timer.start(LOOK_INTERVAL_MS);
}

void SecondStartWatcher::_look() {
    if (_record.take_forward_request()) {
        get_logger()->info("A second start asked for the window; bringing it forward");
        emit forward_requested();
    }
}

void bring_forward(QWidget& window) {
    if (window.isMinimized()) {
        window.showNormal();
    } else {
        window.show();
    }
    window.raise();
    window.activateWindow();
    // winId creates the native window if none exists yet.
    platform::bring_window_forward(static_cast<std::uintptr_t>(window.winId()));
}

}  // namespace vireth
