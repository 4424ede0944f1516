#pragma once

#include <array>
#include <optional>

#include <QWidget>

#include "engine/requirements/requirements_public.h"
#include "ui/components/modern_button.h"
#include "ui/components/pause_button.h"

// The install phase's buttons in three rows: "⚡ Auto Install All"; "Install VC++" and "Install
// DirectX"; "Download Game Client" and "Exit". Each single install button carries its
// requirement's text from the requirement table and reports its requirement when clicked; which
// of them show and which are enabled the window decides and tells it.
class InstallButtons : public QWidget {
    Q_OBJECT

public:
    explicit InstallButtons(QWidget* parent = nullptr);

    // Shows the button of each requirement whose entry in `install` is set, and "Auto Install
    // All" when `auto_install` is; "Exit" always shows.
    void show_buttons(const std::array<bool, vireth::REQUIREMENT_COUNT>& install,
                      bool auto_install);

    // Names the game's button by what it will do ("Download Game Client", "Repair Game",
    // "Update Game").
    void name_client_button(const QString& text);

    // The four buttons that start an install; "Exit" is not among them.
    void set_install_enabled(bool enabled);

    // "Auto Install All"'s text and, without its symbol, its name for screen readers
    // ("Continue download (59 %)" when the start found a kept part).
    void name_auto_install(const QString& text, const QString& accessible_name);

    // During an install the first row holds "Pause" or "Continue" (`mode`) in place of "Auto
    // Install All", enabled as `enabled` says; nothing: "Auto Install All" is back.
    void show_pause(std::optional<PauseButton::Mode> mode, bool enabled);

    // The button a keyboard player most likely wants next: "Auto Install All", else the first
    // single install; none when no install can be started ("Exit" is never pressed by chance).
    ModernButton* most_useful() const;
    ModernButton* exit_button() const { return _exit_btn; }
    PauseButton* pause_button() const { return _pause_btn; }

signals:
    void auto_install_clicked();
    void install_clicked(vireth::Requirement requirement);
    void exit_clicked();
    void pause_clicked();
    void continue_clicked();

private:
    ModernButton* _install_button(vireth::Requirement requirement, const char* variant,
                                  const char* name);
    void keep_rows_whole();

    ModernButton* _auto_install_btn;
    PauseButton* _pause_btn;
    // Whether "Auto Install All" shows when the pause button does not.
    bool _auto_install_wanted = true;
    // By requirement; none for one the installer cannot put in place.
    std::array<ModernButton*, vireth::REQUIREMENT_COUNT> _install_btns{};
    ModernButton* _exit_btn = nullptr;
};

// Global like the other components, for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::InstallButtons;
}  // namespace vireth
