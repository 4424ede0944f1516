#pragma once

#include <QDialog>
#include <QLabel>

#include "ui/components/modern_button.h"

// The warning shown at start-up to a process without administrator rights: relaunch the
// installer elevated, or exit. Any way of closing it other than the relaunch button (Escape
// included) counts as "Exit".
class AdminDialog : public QDialog {
    Q_OBJECT

public:
    explicit AdminDialog(QWidget* parent = nullptr);

    bool should_relaunch() const { return relaunch_requested; }

    bool relaunch_requested = false;
    QLabel* icon_label = nullptr;
    QLabel* title_label = nullptr;
    QLabel* message_label = nullptr;
    ModernButton* exit_button = nullptr;
    ModernButton* relaunch_button = nullptr;

public slots:
    void _on_exit();
    void _on_relaunch();
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::AdminDialog;
}  // namespace vireth
