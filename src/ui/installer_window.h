#pragma once
// The installer's one window: requirement cards, install buttons, the ready panel, progress,
// download statistics and status line, driven through the phases of an installation.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QLabel>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include "engine/config_loader.h"
#include "engine/logger.h"
#include "engine/system_checks.h"
#include "ui/ui_phase.h"

class CheckCard;
class DownloadStats;
class GlassCard;
class ModernButton;
class ModernProgressBar;
class SuccessPanel;
class TestOverridesPanel;

namespace vireth {

class InstallerWindow : public QMainWindow {
    Q_OBJECT

public:
    InstallerWindow();
    // Runs from `base_directory` and its config.json instead of the executable's folder.
    explicit InstallerWindow(const std::filesystem::path& base_directory);
    ~InstallerWindow() override;

    std::shared_ptr<Logger> logger;
    ConfigMap config;
    std::filesystem::path base_dir;
    CheckResults check_results;
    UIPhase current_phase = UIPhase::SYSTEM_CHECK;
    QPointer<QThread> worker;
    std::optional<QPoint> _drag_position;
    bool _allow_dragging = true;
    bool test_overrides_enabled = false;
    TestOverridesPanel* test_overrides_panel = nullptr;

    GlassCard* requirements_card = nullptr;
    CheckCard* arch_card = nullptr;
    CheckCard* vc_card = nullptr;
    CheckCard* dx_card = nullptr;
    CheckCard* game_card = nullptr;
    QWidget* install_buttons_widget = nullptr;
    ModernButton* auto_install_btn = nullptr;
    ModernButton* install_vc_btn = nullptr;
    ModernButton* install_dx_btn = nullptr;
    ModernButton* download_client_btn = nullptr;
    ModernButton* exit_btn = nullptr;
    SuccessPanel* success_panel = nullptr;
    ModernProgressBar* progress_bar = nullptr;
    DownloadStats* download_stats = nullptr;
    QLabel* status_label = nullptr;

    void setup_ui();
    void run_initial_checks();
    void update_install_buttons();
    void disable_all_buttons();
    void enable_install_buttons();
    void transition_to_ready();
    CheckResults _get_effective_results() const;
    CheckStatus _get_effective_status(std::string_view key, CheckStatus real_status) const;
    void _update_check_displays();

    // Every worker whose thread has not finished yet, the current one included.
    std::vector<QThread*> running_workers() const;

public slots:
    void on_auto_install();
    void on_install_vcredist();
    void on_install_directx();
    void on_download_client();
    void on_launch_game();
    void on_close_installer();
    void on_exit();
    void _on_checks_complete(const vireth::CheckResults& results);
    void _on_progress(qint64 current, qint64 total);
    void _on_status_update(const QString& message);
    void _on_step_complete(const QString& step, bool success, const QString& error);
    void _on_install_complete(bool success);
    void _show_test_overrides();
    void _on_overrides_changed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* _create_title_bar();
    QWidget* _create_content_widget();
    QWidget* _create_install_buttons();
    void _center_on_screen();
    void _start_install(const char* log_line, const char* status_text, CheckResults results,
                        bool connect_step_complete);
    void _set_cards(const CheckResults& results);
    void _adopt_worker(QThread* thread);
    void _stop_workers();

    std::vector<QPointer<QThread>> _workers;
    bool _closing = false;
};

}  // namespace vireth
