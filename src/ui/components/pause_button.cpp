#include "ui/components/pause_button.h"

PauseButton::PauseButton(QWidget* parent)
    : ModernButton(QStringLiteral("Pause"), QStringLiteral("secondary"), parent) {
    setAccessibleName(QStringLiteral("Pause download"));
    connect(this, &QPushButton::clicked, this, [this] {
        if (_mode == Mode::PAUSE) {
            emit pause_clicked();
        } else {
            emit continue_clicked();
        }
    });
}

void PauseButton::set_mode(Mode mode) {
    if (mode == _mode) {
        return;
    }
    _mode = mode;
    const bool pausing = mode == Mode::PAUSE;
    setText(pausing ? QStringLiteral("Pause") : QStringLiteral("Continue"));
    setAccessibleName(pausing ? QStringLiteral("Pause download")
                              : QStringLiteral("Continue download"));
    // Continuing is what the paused screen is for; pausing is one choice among others.
    update_variant(pausing ? QStringLiteral("secondary") : QStringLiteral("primary"));
}
