#include "ui/installer_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "engine/cleanup.h"
#include "engine/installer_runner.h"
#include "engine/utf8.h"
#include "platform/platform.h"
#include "ui/auto_install_worker.h"
#include "ui/card_text_fit.h"
#include "ui/check_worker.h"
#include "ui/components/check_card.h"
#include "ui/components/download_stats.h"
#include "ui/components/glass_card.h"
#include "ui/components/install_buttons.h"
#include "ui/components/message_box.h"
#include "ui/components/modern_button.h"
#include "ui/components/modern_progress.h"
#include "ui/components/password_dialog.h"
#include "ui/components/success_panel.h"
#include "ui/components/test_overrides_panel.h"
#include "ui/components/title_bar.h"
#include "ui/icon_loader.h"
#include "ui/resources/styles.h"
#include "ui/test_overrides.h"

namespace vireth {

namespace {

constexpr int WINDOW_WIDTH = 500;
constexpr int WINDOW_HEIGHT = 680;
constexpr int DRAG_BAND_HEIGHT = 50;
constexpr int CONTENT_WIDTH = 470;
constexpr int CONTENT_TOP_SPACING = 17;
constexpr int CONTENT_SPACING = 8;

constexpr const char* STATUS_STYLE = "color: {text_muted}; padding: 6px 0;";
constexpr const char* ARCHITECTURE_ERROR_STYLE = "color: {error_text}; font-weight: bold;";
// A failed step is named in a red light enough to read on the dark background.
constexpr const char* FAILURE_STYLE = "color: {red_400}; padding: 6px 0;";

constexpr const char* STATUS_CHECKING = "Checking system requirements...";
constexpr const char* STATUS_MISSING =
    "Some requirements are missing. Use the buttons below to install.";

QFont font_with(const QWidget* widget, int point_size, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPointSize(point_size);
    font.setWeight(weight);
    return font;
}

CheckResults single_missing(const char* key) {
    return {{key, CheckResult{CheckStatus::MISSING, {}}}};
}

QString log_location() {
    const std::filesystem::path path = log_file_path();
    return path.empty() ? QStringLiteral("the log (none could be written)")
                        : QString::fromStdString(path_to_utf8(path));
}

// What a player in a folder they cannot write must know before anything fails there.
QString unwritable_folder_text(const std::filesystem::path& base_dir) {
    return QStringLiteral(
               "This folder cannot be written: %1. Move the installer to a folder you "
               "own, or run it as administrator. Log: %2")
        .arg(QString::fromStdString(path_to_utf8(base_dir)), log_location());
}

QString step_name(const QString& step) {
    if (step == QLatin1String("vcruntime")) {
        return QStringLiteral("VC++ installation");
    }
    if (step == QLatin1String("directx")) {
        return QStringLiteral("DirectX installation");
    }
    return QStringLiteral("Game client installation");
}

// Names the failed step of an install, why when that is known, and where the whole story is
// told.
QString failure_text(const QString& step, const QString& reason) {
    if (reason.isEmpty()) {
        return QStringLiteral("%1 failed - see %2").arg(step_name(step), log_location());
    }
    return QStringLiteral("%1 failed: %2. Log: %3").arg(step_name(step), reason, log_location());
}

}  // namespace

InstallerWindow::InstallerWindow() : InstallerWindow(get_base_dir()) {}

InstallerWindow::InstallerWindow(const std::filesystem::path& base_directory)
    : QMainWindow(nullptr),
      _logger(get_logger()),
      _config(load_config(base_directory)),
      _base_dir(base_directory),
      _test_overrides_enabled(is_flag_on(_config, "enable_test_overrides")) {
    setup_ui();
    _center_on_screen();
    if (!platform::can_create_files_in(_base_dir)) {
        _unwritable_folder_notice = unwritable_folder_text(_base_dir);
        _logger->error("The game folder cannot be written: {}", path_to_utf8(_base_dir));
    }
    run_initial_checks();
}

InstallerWindow::~InstallerWindow() {
    // A window destroyed without a close still must not destroy a running thread.
    _stop_workers();
}

void InstallerWindow::setup_ui() {
    setWindowTitle("Vireth Installer");
    apply_base_font(this);
    setFixedSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setStyleSheet(get_stylesheet());

    auto* central = new QWidget(this);
    // The window paints opaquely, so nothing clears behind hidden widgets; the central widget
    // fills the window's background colour itself, or stale pixels would show in the ready phase.
    central->setAutoFillBackground(true);
    QPalette background = central->palette();
    background.setColor(QPalette::Window, QColor(color_text("bg_dark")));
    central->setPalette(background);
    auto* central_layout = new QVBoxLayout(central);
    central_layout->setContentsMargins(0, 0, 0, 0);
    central_layout->setSpacing(0);
    auto* title_bar = new TitleBar(_test_overrides_enabled, this);
    connect(title_bar, &TitleBar::close_requested, this, &QWidget::close);
    connect(title_bar, &TitleBar::developer_requested, this,
            &InstallerWindow::_show_test_overrides);
    central_layout->addWidget(title_bar);

    auto* content_container = new QWidget(central);
    content_container->setObjectName("contentContainer");
    auto* container_layout = new QVBoxLayout(content_container);
    container_layout->setContentsMargins(0, 0, 0, 0);
    container_layout->setSpacing(0);
    container_layout->addSpacing(CONTENT_TOP_SPACING);
    container_layout->addWidget(_create_content_widget(), 0, Qt::AlignCenter);
    central_layout->addWidget(content_container, 1);
    setCentralWidget(central);

    setAttribute(Qt::WA_OpaquePaintEvent);
    _requirements_card->show();
    _install_buttons->show();
    _progress_bar->show();
    _download_stats->show();
    _status_label->show();

    _logger->info("UI Setup complete - Requirements card visible: {}",
                  bool_text(_requirements_card->isVisible()));
    _logger->info("Install buttons visible: {}", bool_text(_install_buttons->isVisible()));
    _logger->info("Progress bar visible: {}", bool_text(_progress_bar->isVisible()));
    update();
    repaint();
}

QWidget* InstallerWindow::_create_content_widget() {
    auto* content = new QWidget(this);
    _content = content;
    content->setObjectName("contentWidget");
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    content->setFixedWidth(CONTENT_WIDTH);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(CONTENT_SPACING);

    _requirements_card = new GlassCard(false, content);
    _requirements_card->setObjectName("requirementsCard");
    _requirements_card->setMinimumHeight(340);
    auto* card_layout = new QVBoxLayout(_requirements_card);
    // With the card's 4-pixel sheet padding, a 12 × 10 inset.
    card_layout->setContentsMargins(8, 6, 8, 6);
    card_layout->setSpacing(6);
    auto* heading = new QLabel("System Requirements", _requirements_card);
    heading->setObjectName("requirementsHeading");
    heading->setFont(font_with(heading, 16, QFont::Medium));
    heading->setStyleSheet(vireth::themed("color: {text_primary}; padding-bottom: 2px;"));
    card_layout->addWidget(heading, 0);
    _arch_card = new CheckCard(Icons::MEMORY, "System Architecture (x64)", _requirements_card);
    _vc_card = new CheckCard(Icons::BUILD, "VC++ 2015-2022 Redistributable", _requirements_card);
    _dx_card = new CheckCard(Icons::MEMORY, "DirectX 9 Runtime", _requirements_card);
    _game_card = new CheckCard(Icons::FOLDER_OPEN, "Game Files (main.exe)", _requirements_card);
    const std::pair<CheckCard*, const char*> cards[] = {{_arch_card, "archCard"},
                                                        {_vc_card, "vcCard"},
                                                        {_dx_card, "dxCard"},
                                                        {_game_card, "gameCard"}};
    for (const auto& [card, name] : cards) {
        card->setObjectName(name);
        card_layout->addWidget(card, 0);
    }
    layout->addWidget(_requirements_card, 0);

    layout->addWidget(_create_install_buttons(), 0);

    _success_panel = new SuccessPanel(content);
    _success_panel->setObjectName("successPanel");
    _success_panel->hide();
    connect(_success_panel, &SuccessPanel::launch_clicked, this, &InstallerWindow::on_launch_game);
    connect(_success_panel, &SuccessPanel::close_clicked, this,
            &InstallerWindow::on_close_installer);
    layout->addWidget(_success_panel);

    _progress_bar = new ModernProgressBar(content);
    _progress_bar->setObjectName("progressBar");
    layout->addWidget(_progress_bar);
    _download_stats = new DownloadStats(content);
    _download_stats->setObjectName("downloadStats");
    layout->addWidget(_download_stats);

    _status_label = new QLabel("Verifying required components...", content);
    _status_label->setObjectName("statusLabel");
    _status_label->setAlignment(Qt::AlignCenter);
    _status_label->setWordWrap(true);
    _status_label->setFont(font_with(_status_label, 11, QFont::Normal));
    _status_label->setStyleSheet(themed(STATUS_STYLE));
    layout->addWidget(_status_label);
    return content;
}

QWidget* InstallerWindow::_create_install_buttons() {
    _install_buttons = new InstallButtons(this);
    connect(_install_buttons, &InstallButtons::auto_install_clicked, this,
            &InstallerWindow::on_auto_install);
    connect(_install_buttons, &InstallButtons::install_vcredist_clicked, this,
            &InstallerWindow::on_install_vcredist);
    connect(_install_buttons, &InstallButtons::install_directx_clicked, this,
            &InstallerWindow::on_install_directx);
    connect(_install_buttons, &InstallButtons::download_client_clicked, this,
            &InstallerWindow::on_download_client);
    connect(_install_buttons, &InstallButtons::exit_clicked, this, &InstallerWindow::on_exit);
    return _install_buttons;
}

void InstallerWindow::_center_on_screen() {
    try {
        QScreen* screen =
            windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
        if (!screen) {
            _logger->warn("Could not detect screen for centering");
            return;
        }
        const QPoint centre = screen->geometry().center();
        const int x = centre.x() - width() / 2;
        const int y = centre.y() - height() / 2;
        move(x, y);
        _logger->info("Window centered on screen at ({}, {})", x, y);
    } catch (...) {
        _logger->error("Error centering window: {}",
                       describe_failure(std::current_exception()).description);
    }
}

// ---------------------------------------------------------------------------------------------
// Dragging by the top band.

void InstallerWindow::mousePressEvent(QMouseEvent* event) {
    if (_allow_dragging && event->button() == Qt::LeftButton) {
        if (event->position().y() < DRAG_BAND_HEIGHT) {
            _drag_position = event->globalPosition().toPoint() - frameGeometry().topLeft();
            event->accept();
        }
        return;
    }
    event->accept();
}

void InstallerWindow::mouseMoveEvent(QMouseEvent* event) {
    if (_allow_dragging && event->buttons() == Qt::LeftButton && _drag_position) {
        move(event->globalPosition().toPoint() - *_drag_position);
    }
    event->accept();
}

void InstallerWindow::mouseReleaseEvent(QMouseEvent* event) {
    _drag_position.reset();
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Checks and phases.

void InstallerWindow::run_initial_checks() {
    _logger->info("Starting initial system checks...");
    if (_unwritable_folder_notice.isEmpty()) {
        _status_label->setText(STATUS_CHECKING);
    } else {
        _status_label->setStyleSheet(themed(FAILURE_STYLE));
        _status_label->setText(_unwritable_folder_notice);
    }
    _progress_bar->set_indeterminate();
    auto* check_worker = new CheckWorker(_config, _base_dir, this);
    connect(check_worker, &CheckWorker::finished, this, &InstallerWindow::_on_checks_complete);
    connect(check_worker, &QThread::finished, this,
            [this, check_worker] { _forget_check(check_worker); });
    _adopt_worker(check_worker);
    _pending_checks.emplace_back(check_worker);
    // An install started now would act on results about to be replaced.
    _install_buttons->set_install_enabled(false);
    _install_buttons->set_exit_enabled(true);
    check_worker->start();
}

void InstallerWindow::_on_checks_complete(const CheckResults& results) {
    _logger->info("System checks complete");
    std::erase(_pending_checks, qobject_cast<QThread*>(sender()));
    _check_results = results;
    _progress_bar->set_determinate();
    _progress_bar->set_value(100);
    _set_cards(_check_results);

    const CheckResult* architecture = find_check(_check_results, "architecture");
    if (architecture && architecture->status == CheckStatus::ERROR) {
        _status_label->setText("ERROR: 64-bit Windows required");
        _status_label->setStyleSheet(themed(ARCHITECTURE_ERROR_STYLE));
        _install_buttons->set_install_enabled(false);
        _fit_card_texts();
        _set_phase(UIPhase::INSTALL_PHASE);
        emit checks_completed();
        return;
    }
    if (!_check_pending()) {
        enable_install_buttons();
    }
    if (all_checks_passed(_get_effective_results())) {
        _logger->info("All checks passed - transitioning to ready phase");
        transition_to_ready();
        emit checks_completed();
        return;
    }
    _logger->info("Some checks missing - showing install buttons");
    update_install_buttons();
    if (!_unwritable_folder_notice.isEmpty()) {
        _install_buttons->set_install_enabled(false);
        _status_label->setStyleSheet(themed(FAILURE_STYLE));
        _status_label->setText(_unwritable_folder_notice);
    } else if (_failed_step.isEmpty()) {
        _set_status(STATUS_MISSING);
    } else {
        _show_failure(_failed_step);
    }
    _set_phase(UIPhase::INSTALL_PHASE);
    emit checks_completed();
}

void InstallerWindow::_set_cards(const CheckResults& results) {
    const std::pair<const char*, CheckCard*> pairs[] = {
        {"architecture", _arch_card},
        {"vcruntime", _vc_card},
        {"directx", _dx_card},
        {"game_files", _game_card},
    };
    for (const auto& [key, card] : pairs) {
        if (const CheckResult* result = find_check(results, key)) {
            card->set_status(result->status, QString::fromStdString(result->details));
        }
    }
}

// The card texts get as many lines as the window has room for below the title bar.
void InstallerWindow::_fit_card_texts() {
    if (!isVisible() || _check_results.empty()) {
        return;  // the labels have no width yet, or show no details; showing fits them
    }
    fit_card_texts({_arch_card, _vc_card, _dx_card, _game_card}, _content, CONTENT_WIDTH,
                   WINDOW_HEIGHT - TitleBar::HEIGHT - CONTENT_TOP_SPACING);
}

void InstallerWindow::update_install_buttons() {
    const CheckResults effective = _get_effective_results();
    const auto missing = [&](const char* key) {
        const CheckResult* result = find_check(effective, key);
        return result && result->status == CheckStatus::MISSING;
    };
    _install_buttons->show_for_missing(missing("vcruntime"), missing("directx"),
                                       missing("game_files"),
                                       missing("architecture") || missing("vcruntime") ||
                                           missing("directx") || missing("game_files"));
    _fit_card_texts();
}

void InstallerWindow::disable_all_buttons() {
    _install_buttons->set_install_enabled(false);
    _install_buttons->set_exit_enabled(false);
}

void InstallerWindow::enable_install_buttons() {
    _install_buttons->set_install_enabled(_unwritable_folder_notice.isEmpty());
    _install_buttons->set_exit_enabled(true);
}

void InstallerWindow::transition_to_ready() {
    _logger->info("Transitioning to ready phase");
    _set_phase(UIPhase::READY_PHASE);
    _requirements_card->hide();
    _install_buttons->hide();
    _progress_bar->hide();
    _download_stats->hide();
    _status_label->hide();
    _success_panel->show_animated();
    _progress_bar->set_value(100);
}

CheckResults InstallerWindow::_get_effective_results() const {
    if (!_test_overrides_enabled || !_test_overrides_panel) {
        return _check_results;
    }
    return apply_overrides(_check_results, _test_overrides_panel->get_overrides());
}

void InstallerWindow::_update_check_displays() {
    if (_check_results.empty()) {
        return;
    }
    _set_cards(_get_effective_results());
}

void InstallerWindow::_set_phase(UIPhase phase) {
    if (phase == _current_phase) {
        return;
    }
    _current_phase = phase;
    emit phase_changed(phase);
}

void InstallerWindow::_set_status(const QString& text) {
    _status_label->setStyleSheet(themed(STATUS_STYLE));
    _status_label->setText(text);
}

void InstallerWindow::_show_failure(const QString& step) {
    _status_label->setStyleSheet(themed(FAILURE_STYLE));
    _status_label->setText(failure_text(step, _failed_reason));
}

// ---------------------------------------------------------------------------------------------
// Installs.

void InstallerWindow::on_auto_install() {
    _start_install("User clicked Auto Install", "Starting auto-install...", _check_results, true);
}

void InstallerWindow::on_install_vcredist() {
    _start_install("User clicked Install VC++", "Installing VC++ Runtime...",
                   single_missing("vcruntime"), false);
}

void InstallerWindow::on_install_directx() {
    _start_install("User clicked Install DirectX", "Installing DirectX...",
                   single_missing("directx"), false);
}

void InstallerWindow::on_download_client() {
    _start_install("User clicked Download Client", "Downloading game client...",
                   single_missing("game_files"), false);
}

void InstallerWindow::_start_install(const char* log_line, const char* status_text,
                                     CheckResults results, bool connect_step_complete) {
    if (_check_pending()) {
        // The buttons are disabled while a check runs; a click that slipped through acts on
        // results that are about to be replaced.
        _logger->warn("Install request ignored while the system check is running");
        return;
    }
    _logger->info("{}", log_line);
    disable_all_buttons();
    _set_phase(UIPhase::INSTALLING);
    _failed_step.clear();
    _failed_reason.clear();
    _set_status(status_text);
    auto* install_worker = new AutoInstallWorker(_base_dir, _config, std::move(results), this);
    connect(install_worker, &AutoInstallWorker::stage_changed, this,
            &InstallerWindow::_on_stage_changed);
    connect(install_worker, &AutoInstallWorker::progress, this, &InstallerWindow::_on_progress);
    connect(install_worker, &AutoInstallWorker::status, this, &InstallerWindow::_on_status_update);
    connect(install_worker, &AutoInstallWorker::step_failed, this,
            [this](const QString&, const QString& reason) { _failed_reason = reason; });
    if (connect_step_complete) {
        connect(install_worker, &AutoInstallWorker::step_complete, this,
                &InstallerWindow::_on_step_complete);
    }
    connect(install_worker, &AutoInstallWorker::step_complete, this,
            &InstallerWindow::_on_step_outcome);
    connect(install_worker, &AutoInstallWorker::all_complete, this,
            &InstallerWindow::_on_install_complete);
    _adopt_worker(install_worker);
    install_worker->start();
}

void InstallerWindow::_on_stage_changed(InstallStage stage) {
    try {
        _stage = stage;
        switch (stage) {
            case InstallStage::DOWNLOADING:
                _progress_bar->set_determinate();
                _progress_bar->set_value(0);
                _download_stats->start_download(0);
                break;
            case InstallStage::EXTRACTING:
                _progress_bar->set_determinate();
                _progress_bar->set_value(0);
                _download_stats->start_extraction();
                break;
            case InstallStage::RUNNING_INSTALLER:
                // Nothing to count: the installer runs until it ends.
                _progress_bar->set_indeterminate();
                _download_stats->clear_figures();
                break;
        }
    } catch (...) {
        _logger->error("Error updating progress: {}",
                       describe_failure(std::current_exception()).description);
        log_exception("Progress update error");
    }
}

void InstallerWindow::_on_progress(qint64 current, qint64 total) {
    try {
        if (_stage == InstallStage::EXTRACTING && total > 0) {
            _progress_bar->update_download_progress(current, total);
            _download_stats->update_extraction(current, total);
        } else if (total > 0) {
            if (_progress_bar->maximum() == 0 && _stage) {
                _progress_bar->set_determinate();
            }
            _progress_bar->update_download_progress(current, total);
            _download_stats->update_stats(current, total);
        } else {
            _progress_bar->set_indeterminate();
            if (_stage == InstallStage::DOWNLOADING) {
                _download_stats->update_stats(current, total);  // the amount so far, no total
            } else {
                _download_stats->reset();
            }
        }
    } catch (...) {
        _logger->error("Error updating progress: {}",
                       describe_failure(std::current_exception()).description);
        log_exception("Progress update error");
    }
}

void InstallerWindow::_on_status_update(const QString& message) {
    try {
        _status_label->setText(message);
    } catch (...) {
        _logger->error("Error updating status: {}",
                       describe_failure(std::current_exception()).description);
        log_exception("Status update error");
    }
}

void InstallerWindow::_on_step_complete(const QString& step, bool success, const QString& error) {
    if (success) {
        _logger->info("Step complete: {}", step.toStdString());
    } else {
        _logger->error("Step failed: {} - {}", step.toStdString(), error.toStdString());
    }
}

void InstallerWindow::_on_step_outcome(const QString& step, bool success) {
    if (!success) {
        _failed_step = step;
    }
}

void InstallerWindow::_on_install_complete(bool success) {
    _logger->info("Installation complete. Success: {}", bool_text(success));
    _stage.reset();
    _progress_bar->set_value(100);
    _download_stats->clear_figures();
    _status_label->setText("Verifying installation...");
    // The buttons come back when this check has delivered the results they act on.
    run_initial_checks();
}

// ---------------------------------------------------------------------------------------------
// Ready phase and closing.

void InstallerWindow::on_launch_game() {
    _logger->info("User clicked Launch Game");
    if (launch_game(_base_dir)) {
        _logger->info("Game launched successfully");
        show_message_box(this, QMessageBox::Information, "Success",
                         "Game launched successfully!\nThe installer will now close.");
        close();
        return;
    }
    _logger->error("Failed to launch game");
    show_message_box(this, QMessageBox::Critical, "Error",
                     "Failed to launch game.\nPlease check Vireth_Installer.log for details.");
}

void InstallerWindow::on_close_installer() {
    _logger->info("User clicked Close Installer");
    close();
}

void InstallerWindow::on_exit() {
    _logger->info("User clicked Exit");
    close();
}

void InstallerWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    _fit_card_texts();
}

void InstallerWindow::closeEvent(QCloseEvent* event) {
    if (_closing) {
        event->accept();
        return;
    }
    _closing = true;
    _logger->info("Window closing - performing cleanup");
    _stop_workers();
    cleanup::full_cleanup(_base_dir, _config);
    log_shutdown();
    event->accept();
}

bool InstallerWindow::_check_pending() const {
    return !_pending_checks.empty();
}

void InstallerWindow::_forget_check(QThread* check_worker) {
    // Its thread has ended. Normally its results came first; a check that failed without
    // results must not leave the install buttons disabled for good.
    const auto before = _pending_checks.size();
    std::erase(_pending_checks, check_worker);
    if (_pending_checks.size() != before && _pending_checks.empty() && !_closing) {
        enable_install_buttons();
    }
}

void InstallerWindow::_adopt_worker(QThread* thread) {
    _worker = thread;
    _workers.emplace_back(thread);
    // Finished workers go away with the next turn of the event loop; running ones never do.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

std::vector<QThread*> InstallerWindow::_running_workers() const {
    std::vector<QThread*> running;
    for (const QPointer<QThread>& thread : _workers) {
        if (thread && thread->isRunning()) {
            running.push_back(thread);
        }
    }
    return running;
}

void InstallerWindow::_stop_workers() {
    for (QThread* thread : _running_workers()) {
        // Signals still queued from it must not start anything new in a closing window.
        disconnect(thread, nullptr, this, nullptr);
        if (auto* install_worker = qobject_cast<AutoInstallWorker*>(thread)) {
            install_worker->request_stop();
        } else if (auto* check_worker = qobject_cast<CheckWorker*>(thread)) {
            check_worker->request_stop();
        }
    }
    for (QThread* thread : _running_workers()) {
        thread->wait();
    }
}

// ---------------------------------------------------------------------------------------------
// Developer test overrides.

void InstallerWindow::_show_test_overrides() {
    bool granted = false;
    {
        // A new dialog for every press; the typed text goes with it.
        PasswordDialog dialog(
            this, QString::fromStdString(config_text(_config, "developer_password_sha256", "")));
        dialog.move(mapToGlobal(rect().center()) - dialog.rect().center());
        granted = dialog.exec() == QDialog::Accepted;
    }
    if (!granted) {
        _logger->info("Developer access denied - incorrect password");
        return;
    }
    _logger->info("Developer access granted - showing test overrides");
    if (!_test_overrides_panel) {
        _test_overrides_panel = new TestOverridesPanel(this);
        connect(_test_overrides_panel, &TestOverridesPanel::overrides_changed, this,
                &InstallerWindow::_on_overrides_changed);
        _test_overrides_panel->move((width() - _test_overrides_panel->width()) / 2,
                                    (height() - _test_overrides_panel->height()) / 2);
    }
    _test_overrides_panel->show();
    _test_overrides_panel->raise();
}

void InstallerWindow::_on_overrides_changed() {
    if (_check_results.empty() || !_test_overrides_panel) {
        return;
    }
    for (const auto& [key, mode] : _test_overrides_panel->get_overrides()) {
        if (mode == OverrideMode::FORCE_MISSING) {
            _logger->info("Test override: {} forced to MISSING", key);
        } else {
            _logger->info("Test override cleared for {}", key);
        }
    }
    _update_check_displays();
    update_install_buttons();
    if (all_checks_passed(_get_effective_results())) {
        transition_to_ready();
        return;
    }
    if (_current_phase == UIPhase::READY_PHASE) {
        _set_phase(UIPhase::INSTALL_PHASE);
        _requirements_card->show();
        _success_panel->hide();
        _install_buttons->show();
        _status_label->setText(STATUS_MISSING);
        _status_label->show();
        _fit_card_texts();
    }
}

}  // namespace vireth
