#pragma once
// The installer's one window: requirement cards, install buttons, the ready panel, progress,
// download statistics and status line, driven through the phases of an installation.
//
// Its state is its own. Tests and tools find its controls by object name (`findChild`), watch
// it through its signals, and deliver worker results through its slots by name, as the workers
// do (`QMetaObject::invokeMethod`).

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QLabel>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>

#include "engine/config_loader.h"
#include "engine/logger.h"
#include "engine/system_checks.h"
#include "ui/ui_phase.h"
#include "ui/worker_types.h"

class CheckCard;
class DownloadStats;
class GlassCard;
class InstallButtons;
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

    UIPhase phase() const { return _current_phase; }

signals:
    void phase_changed(vireth::UIPhase phase);
    // A requirement check has ended and its results are on the cards.
    void checks_completed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void on_auto_install();
    void on_install_vcredist();
    void on_install_directx();
    void on_download_client();
    void on_launch_game();
    void on_close_installer();
    void on_exit();
    void _on_checks_complete(const vireth::CheckResults& results);
    void _on_stage_changed(vireth::InstallStage stage);
    void _on_progress(qint64 current, qint64 total);
    void _on_status_update(const QString& message);
    void _on_step_complete(const QString& step, bool success, const QString& error);
    void _on_step_outcome(const QString& step, bool success);
    void _on_install_complete(bool success);
    void _show_test_overrides();
    void _on_overrides_changed();

private:
    void setup_ui();
    QWidget* _create_content_widget();
    QWidget* _create_install_buttons();
    void _center_on_screen();

    void run_initial_checks();
    void update_install_buttons();
    void disable_all_buttons();
    void enable_install_buttons();
    void transition_to_ready();
    CheckResults _get_effective_results() const;
    void _update_check_displays();
    void _set_cards(const CheckResults& results);
    void _fit_card_texts();
    void _set_phase(UIPhase phase);
    void _set_status(const QString& text);
    void _show_failure(const QString& text);

    void _start_install(const char* log_line, const char* status_text, CheckResults results,
                        bool connect_step_complete);
    bool _check_pending() const;
    void _forget_check(QThread* check_worker);
    void _adopt_worker(QThread* thread);
    std::vector<QThread*> _running_workers() const;
    void _stop_workers();

    std::shared_ptr<Logger> _logger;
    ConfigMap _config;
    std::filesystem::path _base_dir;
    CheckResults _check_results;
    UIPhase _current_phase = UIPhase::SYSTEM_CHECK;
    QPointer<QThread> _worker;
    std::optional<QPoint> _drag_position;
    bool _allow_dragging = true;
    bool _test_overrides_enabled = false;
    TestOverridesPanel* _test_overrides_panel = nullptr;

    QWidget* _content = nullptr;
    GlassCard* _requirements_card = nullptr;
    CheckCard* _arch_card = nullptr;
    CheckCard* _vc_card = nullptr;
    CheckCard* _dx_card = nullptr;
    CheckCard* _game_card = nullptr;
    InstallButtons* _install_buttons = nullptr;
    SuccessPanel* _success_panel = nullptr;
    ModernProgressBar* _progress_bar = nullptr;
    DownloadStats* _download_stats = nullptr;
    QLabel* _status_label = nullptr;

    std::vector<QPointer<QThread>> _workers;
    // Checks started whose results have not arrived: no install may start meanwhile.
    std::vector<QThread*> _pending_checks;
    // What the progress reports of the current install count; none outside an install.
    std::optional<InstallStage> _stage;
    // The step of the current install that failed, named on the status line once it ends.
    QString _failed_step;
    // Why it failed, in a few words, when the step knew.
    QString _failed_reason;
    // Set when the game folder cannot be written: said at once, and no install is offered.
    QString _unwritable_folder_notice;
    bool _closing = false;
};

}  // namespace vireth
