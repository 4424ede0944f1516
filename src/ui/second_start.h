#pragma once
// The two sides of a second start in a game folder where the installer already runs: the new
// copy asks the running one to bring its window forward and ends; the running one watches for
// that request while its window is open.

#include <filesystem>
#include <memory>

#include <QObject>
#include <QTimer>

#include "engine/core/running_window.h"

class QWidget;

namespace vireth {

// For a start that found the game folder's lock held by another copy: its window is asked to
// come forward, and the start ends with 0 when it came. When no open window is recorded, or its
// copy does not answer in time, the player is told that the installer already runs, and the
// result is 1. Logs either way.
int answer_second_start(const std::filesystem::path& base_dir);

// Records the open window in the game folder and looks for second starts' requests while it
// lives; each one taken is answered with `forward_requested`.
class SecondStartWatcher : public QObject {
    Q_OBJECT

public:
    explicit SecondStartWatcher(const std::filesystem::path& base_dir, QObject* parent = nullptr);

signals:
    void forward_requested();

private:
    void _look();

    WindowRecord _record;
    QTimer _timer;
};

// Restores `window` when minimised, raises it and makes it the active window.
void bring_forward(QWidget& window);

}  // namespace vireth
