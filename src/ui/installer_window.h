#pragma once
// The installer's one window: its layout, dragging by the top band, and the drawing of what the
// install session says it shows (SessionView). The flow (checks, installs, overrides, closing)
// is the session's; the window passes the player's clicks on and draws the result.
//
// Each phase shows one page of a stacked widget: the requirements page (the cards, the install
// buttons, progress, statistics and status line) while checking, offering and installing, the
// ready page once everything is in place. Tests and tools find the controls by object name and
// report to the window's session (session()) as its workers do.

#include <array>
#include <filesystem>
#include <memory>
#include <optional>

#include <QLabel>
#include <QMainWindow>
#include <QPoint>
#include <QStackedWidget>

#include "engine/core/config_loader.h"
#include "engine/core/logger.h"
#include "ui/install_session.h"
#include "ui/session_view.h"
#include "ui/ui_phase.h"

class CheckCard;
class QBoxLayout;
class QScreen;
class QSpacerItem;
class QWindow;
class DownloadStats;
class GlassCard;
class InstallButtons;
class ModernButton;
class ModernProgressBar;
namespace vireth {
class OpenLogButton;
}
class StatusAnnouncer;
class SuccessPanel;
class TestOverridesPanel;

namespace vireth {

class InstallerWindow : public QMainWindow {
    Q_OBJECT

public:
    // Runs from `base_directory` with the configuration start-up read there, and starts the
    // first check.
    InstallerWindow(const std::filesystem::path& base_directory, ConfigMap config);
    ~InstallerWindow() override;

    InstallSession& session() { return *_session; }
    // The phase whose page the window shows.
    UIPhase phase() const { return _drawn ? _drawn->phase : UIPhase::SYSTEM_CHECK; }

signals:
    void phase_changed(vireth::UIPhase phase);
    // The status line changed, or the ready page came, and screen readers were told.
    void status_announced(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the developer's panel when it shows, else the window (as its close button).
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _setup_ui();
    QWidget* _create_requirements_page();
    QWidget* _create_ready_page();
    // The ready page, built on first use.
    QWidget* _ready();
    QWidget* _create_install_buttons(QWidget* parent);
    QScreen* _screen() const;
    // Placed in the free area of its screen, shrunk to it when the window does not fit.
    void _fit_to_screen();
    // The gaps and the ready panel fitted to the window's height.
    void _fit_pages();
    // The height the pages have below the title bar and the gap above them.
    int _page_room() const;
    void _follow_screen();
    // The first check's results wait for the first frame, which then shows the checking screen.
    void _await_first_frame();
    void _first_frame_done();

    void _draw(const SessionView& view);
    void _draw_cards(const SessionView& view);
    void _draw_status(const SessionView& view);
    void _draw_progress(ProgressMode mode);
    void _draw_pause(PauseOffer offer);
    void _fit_card_texts();
    void _keep_focus_useful(QWidget* focused_before, bool phase_changed_now);
    void _follow_install(QWidget* focused, const QString& status);
    void _on_stage_began(InstallStage stage);
    void _on_progress(qint64 current, qint64 total);

    void _launch_game();
    void _show_test_overrides();

    std::shared_ptr<Logger> _logger;
    std::unique_ptr<InstallSession> _session;
    // The view on screen; none before the first drawing.
    std::optional<SessionView> _drawn;
    std::optional<QPoint> _drag_position;
    QWindow* _followed_window = nullptr;
    bool _first_frame_awaited = false;
    bool _first_frame_done_already = false;
    // What the progress reports of the current install count; none outside an install.
    std::optional<InstallStage> _stage;
    // Where the bar stood when the last install ended, for a failure to show it.
    int _stopped_at = 0;
    // A paused download goes on: its next download stage continues the bar and the figures.
    bool _continuing = false;
    TestOverridesPanel* _test_overrides_panel = nullptr;

    QSpacerItem* _top_gap = nullptr;
    QStackedWidget* _pages = nullptr;
    QWidget* _requirements_page = nullptr;
    QWidget* _ready_page = nullptr;
    QWidget* _content = nullptr;
    GlassCard* _requirements_card = nullptr;
    std::array<CheckCard*, REQUIREMENT_COUNT> _cards{};
    InstallButtons* _install_buttons = nullptr;
    SuccessPanel* _success_panel = nullptr;
    ModernProgressBar* _progress_bar = nullptr;
    DownloadStats* _download_stats = nullptr;
    QLabel* _status_label = nullptr;
    OpenLogButton* _open_log_button = nullptr;
    QBoxLayout* _status_row = nullptr;
    ModernButton* _try_now_button =
        nullptr;  // while a download waits to try again  // the status line and its "Open log"
    StatusAnnouncer* _announcer = nullptr;
    // The player chose to stop the running install; the close goes on without asking again.
    bool _stop_confirmed = false;
};

}  // namespace vireth
