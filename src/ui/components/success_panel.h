#pragma once

#include <QLabel>
#include <QSpacerItem>

#include <array>

#include "ui/components/glass_card.h"
#include "ui/components/modern_button.h"

// The ready screen: a large check mark, "Setup Complete", a message, the two buttons and, for a
// client the installer recorded, "Verify Game Files" under them, whose clicks it passes on.
// Construction throws IconNotFoundError when one of its icons is missing.
class SuccessPanel : public GlassCard {
    Q_OBJECT

public:
    explicit SuccessPanel(QWidget* parent = nullptr);

    // Shows the panel and fades it in from fully transparent over 300 ms, also when it was
    // already shown.
    void show_animated();

    QLabel* icon_label() const { return _icon_label; }
    QLabel* title_label() const { return _title_label; }
    QLabel* subtitle_label() const { return _subtitle_label; }
    ModernButton* launch_button() const { return _launch_button; }
    ModernButton* close_button() const { return _close_button; }
    ModernButton* verify_button() const { return _verify_button; }
    QLabel* update_notice() const { return _update_notice; }

    // What screen readers are told as the panel comes: its title and message, one sentence each.
    static QString announcement();

    // Shows "Verify Game Files" under the two, for a client the installer recorded.
    void set_verify_offered(bool offered);

    // A quiet line at the panel's foot ("Could not check for updates"): information, not an
    // error, so it takes the muted colour and asks for nothing. Empty hides it.
    void set_update_notice(const QString& text);

    // Fits the panel into `room` pixels of height, its sheet margin included: its inset and gaps
    // give way first, then the check mark shrinks, and on the shortest screens it goes.
    void fit_to_height(int room);

signals:
    void launch_clicked();
    void close_clicked();
    void verify_clicked();

private:
    void _apply_fit();

    QLabel* _icon_label;
    QLabel* _title_label;
    QLabel* _subtitle_label;
    ModernButton* _launch_button;
    ModernButton* _close_button;
    ModernButton* _verify_button;
    QLabel* _update_notice;
    // The gaps under the check mark, the title, the message and the two buttons.
    std::array<QSpacerItem*, 4> _gaps{};
    int _room = 0;  // 0 until the window says how tall it may be
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::SuccessPanel;
}  // namespace vireth
