#pragma once

#include <QWidget>

#include "ui/components/modern_button.h"

// The install phase's buttons in three rows: "⚡ Auto Install All"; "Install VC++" and "Install
// DirectX"; "Download Game Client" and "Exit". It passes their clicks on; which of them show and
// which are enabled the window decides and tells it.
class InstallButtons : public QWidget {
    Q_OBJECT

public:
    explicit InstallButtons(QWidget* parent = nullptr);

    // Shows each single-component button exactly when its component is missing, and "Auto
    // Install All" when anything is; "Exit" always shows.
    void show_for_missing(bool vcruntime, bool directx, bool game_files, bool anything);

    // The four buttons that start an install; "Exit" is not among them.
    void set_install_enabled(bool enabled);
    void set_exit_enabled(bool enabled);

signals:
    void auto_install_clicked();
    void install_vcredist_clicked();
    void install_directx_clicked();
    void download_client_clicked();
    void exit_clicked();

private:
    ModernButton* _auto_install_btn;
    ModernButton* _install_vc_btn;
    ModernButton* _install_dx_btn;
    ModernButton* _download_client_btn;
    ModernButton* _exit_btn;
};

// Global like the other components, for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::InstallButtons;
}  // namespace vireth
