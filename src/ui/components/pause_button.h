#pragma once

#include "ui/components/modern_button.h"

// The installing screen's "Pause" while a download runs, and "Continue" once it is paused; it
// takes the place of "Auto Install All", which nothing can press during an install.
class PauseButton : public ModernButton {
    Q_OBJECT

public:
    enum class Mode { PAUSE, CONTINUE };

    explicit PauseButton(QWidget* parent = nullptr);

    Mode mode() const { return _mode; }
    // "Pause" (screen readers: "Pause download") or "Continue" ("Continue download").
    void set_mode(Mode mode);

signals:
    void pause_clicked();
    void continue_clicked();

private:
    Mode _mode = Mode::PAUSE;
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::PauseButton;
}  // namespace vireth
