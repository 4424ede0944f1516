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
#include "ui/auto_install_worker.h"
#include "ui/check_worker.h"
#include "ui/components/check_card.h"
#include "ui/components/download_stats.h"
#include "ui/components/glass_card.h"
#include "ui/components/modern_button.h"
#include "ui/components/modern_progress.h"
#include "ui/components/password_dialog.h"
#include "ui/components/success_panel.h"
#include "ui/components/test_overrides_panel.h"
#include "ui/icon_loader.h"
#include "ui/resources/styles.h"
#include "ui/worker_thread.h"

namespace vireth {

namespace {

constexpr int WINDOW_WIDTH = 500;
constexpr int WINDOW_HEIGHT = 680;
constexpr int DRAG_BAND_HEIGHT = 50;

constexpr const char* STATUS_CHECKING = "Checking system requirements...";
constexpr const char* STATUS_MISSING =
    "Some requirements are missing. Use the buttons below to install.";
constexpr const char* OVERRIDE_DETAILS = "Test override: treating as missing";

QFont font_with(const QWidget* widget, int point_size, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPointSize(point_size);
    font.setWeight(weight);
    return font;
}

CheckResults single_missing(const char* key) {
    return {{key, CheckResult{CheckStatus::MISSING, {}}}};
}

}  // namespace

InstallerWindow::InstallerWindow() : InstallerWindow(get_base_dir()) {}

InstallerWindow::InstallerWindow(const std::filesystem::path& base_directory)
    : QMainWindow(nullptr),
      logger(get_logger()),
      config(load_config(base_directory)),
      base_dir(base_directory),
      test_overrides_enabled(is_flag_on(config, "enable_test_overrides")) {
    setup_ui();
    _center_on_screen();
    run_initial_checks();
}

InstallerWindow::~InstallerWindow() {
    // A window destroyed without a close still must not destroy a running thread.
    _stop_workers();
}

void InstallerWindow::setup_ui() {
    setWindowTitle("Vireth Installer");
    setFixedSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setStyleSheet(get_stylesheet());

    auto* central = new QWidget(this);
    // The window paints opaquely, so nothing clears behind hidden widgets; the central widget
    // fills the window's background colour itself, or stale pixels would show in the ready phase.
    central->setAutoFillBackground(true);
    QPalette background = central->palette();
    background.setColor(QPalette::Window,
                        QColor(QString::fromUtf8(COLORS["bg_dark"].data(),
                                                 static_cast<int>(COLORS["bg_dark"].size()))));
    central->setPalette(background);
    auto* central_layout = new QVBoxLayout(central);
    central_layout->setContentsMargins(0, 0, 0, 0);
    central_layout->setSpacing(0);
    central_layout->addWidget(_create_title_bar());

    auto* content_container = new QWidget(central);
    content_container->setObjectName("contentContainer");
    auto* container_layout = new QVBoxLayout(content_container);
    container_layout->setContentsMargins(0, 0, 0, 0);
    container_layout->setSpacing(0);
    container_layout->addSpacing(17);
    container_layout->addWidget(_create_content_widget(), 0, Qt::AlignCenter);
    central_layout->addWidget(content_container, 1);
    setCentralWidget(central);

    setAttribute(Qt::WA_OpaquePaintEvent);
    requirements_card->show();
    install_buttons_widget->show();
    progress_bar->show();
    download_stats->show();
    status_label->show();

    logger->info("UI Setup complete - Requirements card visible: {}",
                 bool_text(requirements_card->isVisible()));
    logger->info("Install buttons visible: {}", bool_text(install_buttons_widget->isVisible()));
    logger->info("Progress bar visible: {}", bool_text(progress_bar->isVisible()));
    update();
    repaint();
}

QWidget* InstallerWindow::_create_title_bar() {
    auto* title_bar = new QWidget(this);
    title_bar->setFixedHeight(40);
    title_bar->setStyleSheet(
        "QWidget { background-color: rgba(0, 0, 0, 0.3); "
        "border-bottom: 1px solid rgba(255, 255, 255, 0.1); }");
    auto* layout = new QHBoxLayout(title_bar);
    layout->setContentsMargins(16, 0, 8, 0);
    layout->setSpacing(8);

    auto* title = new QLabel("Vireth Installer", title_bar);
    title->setFont(font_with(title, 11, QFont::Medium));
    title->setStyleSheet("color: #ffffff; background: transparent; border: none;");
    layout->addWidget(title);
    layout->addStretch();

    if (test_overrides_enabled) {
        auto* developer_button = new QPushButton(title_bar);
        developer_button->setFixedSize(32, 32);
        const QIcon heart = load_icon(Icons::FAVORITE, 20, QStringLiteral("#ef4444"));
        developer_button->setIcon(heart);
        const auto sizes = heart.availableSizes();
        developer_button->setIconSize(sizes.isEmpty() ? QSize(20, 20) : sizes.first());
        developer_button->setToolTip("Test Overrides (Developer)");
        developer_button->setStyleSheet(
            "QPushButton { background-color: transparent; border-radius: 16px; border: none; }"
            "QPushButton:hover { background-color: rgba(239, 68, 68, 0.2); }");
        connect(developer_button, &QPushButton::clicked, this,
                &InstallerWindow::_show_test_overrides);
        layout->addWidget(developer_button);
    }

    auto* close_button = new ModernButton(QStringLiteral("✕"), "destructive", title_bar);
    close_button->setFixedSize(32, 32);
    close_button->setStyleSheet(
        "ModernButton { background-color: transparent; border-radius: 4px; font-size: 16px; "
        "font-weight: bold; padding: 0px; }"
        "ModernButton:hover { background-color: #dc2626; }");
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close_button);
    return title_bar;
}

QWidget* InstallerWindow::_create_content_widget() {
    auto* content = new QWidget(this);
    content->setObjectName("contentWidget");
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    content->setFixedWidth(470);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    requirements_card = new GlassCard(false, content);
    requirements_card->setMinimumHeight(340);
    auto* card_layout = new QVBoxLayout(requirements_card);
    card_layout->setContentsMargins(12, 10, 12, 10);
    card_layout->setSpacing(4);
    auto* heading = new QLabel("System Requirements", requirements_card);
    heading->setFont(font_with(heading, 16, QFont::Medium));
    heading->setStyleSheet("color: #ffffff; padding-bottom: 2px;");
    card_layout->addWidget(heading, 0);
    arch_card = new CheckCard(Icons::MEMORY, "System Architecture (x64)", requirements_card);
    vc_card = new CheckCard(Icons::BUILD, "VC++ 2015-2022 Redistributable", requirements_card);
    dx_card = new CheckCard(Icons::MEMORY, "DirectX 9 Runtime", requirements_card);
    game_card = new CheckCard(Icons::FOLDER_OPEN, "Game Files (main.exe)", requirements_card);
    for (CheckCard* card : {arch_card, vc_card, dx_card, game_card}) {
        card_layout->addWidget(card, 0);
    }
    layout->addWidget(requirements_card, 0);

    layout->addWidget(_create_install_buttons(), 0);

    success_panel = new SuccessPanel(content);
    success_panel->hide();
    connect(success_panel, &SuccessPanel::launch_clicked, this, &InstallerWindow::on_launch_game);
    connect(success_panel, &SuccessPanel::close_clicked, this,
            &InstallerWindow::on_close_installer);
    layout->addWidget(success_panel);

    progress_bar = new ModernProgressBar(content);
    layout->addWidget(progress_bar);
    download_stats = new DownloadStats(content);
    layout->addWidget(download_stats);

    status_label = new QLabel("Verifying required components...", content);
    status_label->setAlignment(Qt::AlignCenter);
    status_label->setFont(font_with(status_label, 11, QFont::Normal));
    status_label->setStyleSheet("color: #a1a1aa; padding: 6px 0;");
    layout->addWidget(status_label);
    return content;
}

QWidget* InstallerWindow::_create_install_buttons() {
    install_buttons_widget = new QWidget(this);
    install_buttons_widget->setObjectName("buttonContainer");
    install_buttons_widget->setMinimumHeight(130);
    auto* layout = new QVBoxLayout(install_buttons_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* first_row = new QHBoxLayout();
    auto_install_btn =
        new ModernButton(QStringLiteral("⚡ Auto Install All"), "primary", install_buttons_widget);
    first_row->addWidget(auto_install_btn);
    layout->addLayout(first_row);

    auto* second_row = new QHBoxLayout();
    second_row->setSpacing(12);
    install_vc_btn = new ModernButton("Install VC++", "warning", install_buttons_widget);
    install_dx_btn = new ModernButton("Install DirectX", "warning", install_buttons_widget);
    second_row->addWidget(install_vc_btn);
    second_row->addWidget(install_dx_btn);
    layout->addLayout(second_row);

    auto* third_row = new QHBoxLayout();
    third_row->setSpacing(12);
    download_client_btn =
        new ModernButton("Download Game Client", "secondary", install_buttons_widget);
    download_client_btn->setFixedHeight(44);
    exit_btn = new ModernButton("Exit", "destructive", install_buttons_widget);
    exit_btn->setFixedHeight(44);
    third_row->addWidget(download_client_btn, 1);
    third_row->addWidget(exit_btn, 1);
    layout->addLayout(third_row);

    connect(auto_install_btn, &QPushButton::clicked, this, &InstallerWindow::on_auto_install);
    connect(install_vc_btn, &QPushButton::clicked, this, &InstallerWindow::on_install_vcredist);
    connect(install_dx_btn, &QPushButton::clicked, this, &InstallerWindow::on_install_directx);
    connect(download_client_btn, &QPushButton::clicked, this, &InstallerWindow::on_download_client);
    connect(exit_btn, &QPushButton::clicked, this, &InstallerWindow::on_exit);
    return install_buttons_widget;
}

void InstallerWindow::_center_on_screen() {
    try {
        QScreen* screen =
            windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
        if (!screen) {
            logger->warn("Could not detect screen for centering");
            return;
        }
        const QPoint centre = screen->geometry().center();
        const int x = centre.x() - width() / 2;
        const int y = centre.y() - height() / 2;
        move(x, y);
        logger->info("Window centered on screen at ({}, {})", x, y);
    } catch (...) {
        logger->error("Error centering window: {}",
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
    logger->info("Starting initial system checks...");
    status_label->setText(STATUS_CHECKING);
    progress_bar->set_indeterminate();
    auto* check_worker = new CheckWorker(config, base_dir, this);
    connect(check_worker, &CheckWorker::finished, this, &InstallerWindow::_on_checks_complete);
    _adopt_worker(check_worker);
    check_worker->start();
}

void InstallerWindow::_on_checks_complete(const CheckResults& results) {
    logger->info("System checks complete");
    check_results = results;
    progress_bar->set_determinate();
    progress_bar->set_value(100);
    _set_cards(check_results);

    const CheckResult* architecture = find_check(check_results, "architecture");
    if (architecture && architecture->status == CheckStatus::ERROR) {
        status_label->setText("ERROR: 64-bit Windows required");
        status_label->setStyleSheet("color: #CC0000; font-weight: bold;");
        for (ModernButton* button :
             {auto_install_btn, install_vc_btn, install_dx_btn, download_client_btn}) {
            button->setEnabled(false);
        }
        current_phase = UIPhase::INSTALL_PHASE;
        return;
    }
    if (all_checks_passed(_get_effective_results())) {
        logger->info("All checks passed - transitioning to ready phase");
        transition_to_ready();
        return;
    }
    logger->info("Some checks missing - showing install buttons");
    update_install_buttons();
    status_label->setText(STATUS_MISSING);
    current_phase = UIPhase::INSTALL_PHASE;
}

void InstallerWindow::_set_cards(const CheckResults& results) {
    const std::pair<const char*, CheckCard*> pairs[] = {
        {"architecture", arch_card},
        {"vcruntime", vc_card},
        {"directx", dx_card},
        {"game_files", game_card},
    };
    for (const auto& [key, card] : pairs) {
        if (const CheckResult* result = find_check(results, key)) {
            card->set_status(result->status, QString::fromStdString(result->details));
        }
    }
}

void InstallerWindow::update_install_buttons() {
    const CheckResults effective = _get_effective_results();
    const auto missing = [&](const char* key) {
        const CheckResult* result = find_check(effective, key);
        return result && result->status == CheckStatus::MISSING;
    };
    install_vc_btn->setVisible(missing("vcruntime"));
    install_dx_btn->setVisible(missing("directx"));
    download_client_btn->setVisible(missing("game_files"));
    auto_install_btn->setVisible(missing("architecture") || missing("vcruntime") ||
                                 missing("directx") || missing("game_files"));
}

void InstallerWindow::disable_all_buttons() {
    for (ModernButton* button :
         {auto_install_btn, install_vc_btn, install_dx_btn, download_client_btn, exit_btn}) {
        button->setEnabled(false);
    }
}

void InstallerWindow::enable_install_buttons() {
    for (ModernButton* button :
         {auto_install_btn, install_vc_btn, install_dx_btn, download_client_btn, exit_btn}) {
        button->setEnabled(true);
    }
}

void InstallerWindow::transition_to_ready() {
    logger->info("Transitioning to ready phase");
    current_phase = UIPhase::READY_PHASE;
    requirements_card->hide();
    install_buttons_widget->hide();
    progress_bar->hide();
    download_stats->hide();
    status_label->hide();
    success_panel->show_animated();
    progress_bar->set_value(100);
}

CheckResults InstallerWindow::_get_effective_results() const {
    if (!test_overrides_enabled || !test_overrides_panel) {
        return check_results;
    }
    CheckResults effective;
    effective.reserve(check_results.size());
    for (const auto& [key, result] : check_results) {
        if (_get_effective_status(key, result.status) != result.status) {
            effective.emplace_back(key, CheckResult{CheckStatus::MISSING, OVERRIDE_DETAILS});
        } else {
            effective.emplace_back(key, result);
        }
    }
    return effective;
}

CheckStatus InstallerWindow::_get_effective_status(std::string_view key,
                                                   CheckStatus real_status) const {
    if (!test_overrides_enabled || !test_overrides_panel || real_status != CheckStatus::OK) {
        return real_status;
    }
    for (const auto& [override_key, mode] : test_overrides_panel->get_overrides()) {
        if (override_key == key && mode == OverrideMode::FORCE_MISSING) {
            return CheckStatus::MISSING;
        }
    }
    return real_status;
}

void InstallerWindow::_update_check_displays() {
    if (check_results.empty()) {
        return;
    }
    _set_cards(_get_effective_results());
}

// ---------------------------------------------------------------------------------------------
// Installs.

void InstallerWindow::on_auto_install() {
    _start_install("User clicked Auto Install", "Starting auto-install...", check_results, true);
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
    logger->info("{}", log_line);
    disable_all_buttons();
    current_phase = UIPhase::INSTALLING;
    status_label->setText(status_text);
    auto* install_worker = new AutoInstallWorker(base_dir, config, std::move(results), this);
    connect(install_worker, &AutoInstallWorker::progress, this, &InstallerWindow::_on_progress);
    connect(install_worker, &AutoInstallWorker::status, this, &InstallerWindow::_on_status_update);
    if (connect_step_complete) {
        connect(install_worker, &AutoInstallWorker::step_complete, this,
                &InstallerWindow::_on_step_complete);
    }
    connect(install_worker, &AutoInstallWorker::all_complete, this,
            &InstallerWindow::_on_install_complete);
    _adopt_worker(install_worker);
    install_worker->start();
}

void InstallerWindow::_on_progress(qint64 current, qint64 total) {
    try {
        if (total > 0) {
            progress_bar->update_download_progress(current, total);
            download_stats->update_stats(current, total);
        } else {
            progress_bar->set_indeterminate();
            download_stats->reset();
        }
    } catch (...) {
        logger->error("Error updating progress: {}",
                      describe_failure(std::current_exception()).description);
        log_exception("Progress update error");
    }
}

void InstallerWindow::_on_status_update(const QString& message) {
    try {
        status_label->setText(message);
    } catch (...) {
        logger->error("Error updating status: {}",
                      describe_failure(std::current_exception()).description);
        log_exception("Status update error");
    }
}

void InstallerWindow::_on_step_complete(const QString& step, bool success, const QString& error) {
    if (success) {
        logger->info("Step complete: {}", step.toStdString());
    } else {
        logger->error("Step failed: {} - {}", step.toStdString(), error.toStdString());
    }
}

void InstallerWindow::_on_install_complete(bool success) {
    logger->info("Installation complete. Success: {}", bool_text(success));
    progress_bar->set_value(100);
    status_label->setText("Verifying installation...");
    run_initial_checks();
    enable_install_buttons();
}

// ---------------------------------------------------------------------------------------------
// Ready phase and closing.

void InstallerWindow::on_launch_game() {
    logger->info("User clicked Launch Game");
    if (launch_game(base_dir)) {
        logger->info("Game launched successfully");
        QMessageBox::information(this, "Success",
                                 "Game launched successfully!\nThe installer will now close.");
        close();
        return;
    }
    logger->error("Failed to launch game");
    QMessageBox::critical(this, "Error",
                          "Failed to launch game.\nPlease check Vireth_Installer.log for details.");
}

void InstallerWindow::on_close_installer() {
    logger->info("User clicked Close Installer");
    close();
}

void InstallerWindow::on_exit() {
    logger->info("User clicked Exit");
    close();
}

void InstallerWindow::closeEvent(QCloseEvent* event) {
    if (_closing) {
        event->accept();
        return;
    }
    _closing = true;
    logger->info("Window closing - performing cleanup");
    _stop_workers();
    cleanup::full_cleanup(base_dir, config);
    log_shutdown();
    event->accept();
}

void InstallerWindow::_adopt_worker(QThread* thread) {
    worker = thread;
    _workers.emplace_back(thread);
    // Finished workers go away with the next turn of the event loop; running ones never do.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

std::vector<QThread*> InstallerWindow::running_workers() const {
    std::vector<QThread*> running;
    for (const QPointer<QThread>& thread : _workers) {
        if (thread && thread->isRunning()) {
            running.push_back(thread);
        }
    }
    return running;
}

void InstallerWindow::_stop_workers() {
    for (QThread* thread : running_workers()) {
        // Signals still queued from it must not start anything new in a closing window.
        disconnect(thread, nullptr, this, nullptr);
        if (auto* install_worker = qobject_cast<AutoInstallWorker*>(thread)) {
            install_worker->request_stop();
        } else if (auto* task_worker = qobject_cast<WorkerThread*>(thread)) {
            task_worker->request_stop();
        }
    }
    for (QThread* thread : running_workers()) {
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
            this, QString::fromStdString(config_text(config, "developer_password_sha256", "")));
        dialog.move(mapToGlobal(rect().center()) - dialog.rect().center());
        granted = dialog.exec() == QDialog::Accepted;
    }
    if (!granted) {
        logger->info("Developer access denied - incorrect password");
        return;
    }
    logger->info("Developer access granted - showing test overrides");
    if (!test_overrides_panel) {
        test_overrides_panel = new TestOverridesPanel(this);
        connect(test_overrides_panel, &TestOverridesPanel::overrides_changed, this,
                &InstallerWindow::_on_overrides_changed);
        test_overrides_panel->move((width() - test_overrides_panel->width()) / 2,
                                   (height() - test_overrides_panel->height()) / 2);
    }
    test_overrides_panel->show();
    test_overrides_panel->raise();
}

void InstallerWindow::_on_overrides_changed() {
    if (check_results.empty() || !test_overrides_panel) {
        return;
    }
    for (const auto& [key, mode] : test_overrides_panel->get_overrides()) {
        if (mode == OverrideMode::FORCE_MISSING) {
            logger->info("Test override: {} forced to MISSING", key);
        } else {
            logger->info("Test override cleared for {}", key);
        }
    }
    _update_check_displays();
    update_install_buttons();
    if (all_checks_passed(_get_effective_results())) {
        transition_to_ready();
        return;
    }
    if (current_phase == UIPhase::READY_PHASE) {
        current_phase = UIPhase::INSTALL_PHASE;
        requirements_card->show();
        success_panel->hide();
        install_buttons_widget->show();
        status_label->setText(STATUS_MISSING);
        status_label->show();
    }
}

}  // namespace vireth
