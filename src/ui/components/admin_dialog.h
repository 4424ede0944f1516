#pragma once

#include <QDialog>
#include <QLabel>

#include "ui/components/modern_button.h"

// The warning shown at start-up to a process without administrator rights: relaunch the
// installer elevated, or exit. Any way of closing it other than the relaunch button (Escape
// included) counts as "Exit". Its controls are named "exitButton", "relaunchButton",
// "titleLabel" and "messageLabel".
class AdminDialog : public QDialog {
    Q_OBJECT

public:
    explicit AdminDialog(QWidget* parent = nullptr);

    bool should_relaunch() const { return _relaunch_requested; }

    // Where relaunching elevated cannot help: shows what to do instead of the message, and
    // offers only "Exit".
    void explain_instead_of_relaunch(const QString& remedy);

private slots:
    void _on_exit();
    void _on_relaunch();

private:
    bool _relaunch_requested = false;
    QLabel* _message_label = nullptr;
    ModernButton* _relaunch_button = nullptr;
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::AdminDialog;
}  // namespace vireth
