#include "ui/installer_window.h"

#include <utility>

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "engine/core/utf8.h"
#include "ui/card_text_fit.h"
#include "ui/components/accessible_roles.h"
#include "ui/components/cards_scroll_area.h"
#include "ui/components/check_card.h"
#include "ui/components/download_stats.h"
#include "ui/components/glass_card.h"
#include "ui/components/install_buttons.h"
#include "ui/components/message_box.h"
#include "ui/components/modern_button.h"
#include "ui/components/modern_progress.h"
#include "ui/components/open_log_button.h"
#include "ui/components/password_dialog.h"
#include "ui/components/repolish.h"
#include "ui/components/status_announcer.h"
#include "ui/components/stop_question.h"
#include "ui/components/success_panel.h"
#include "ui/components/test_overrides_panel.h"
#include "ui/components/title_bar.h"
#include "ui/components/wrapping_label.h"
#include "ui/resources/styles.h"
#include "ui/screen_centre.h"

namespace vireth {

namespace {

// Beside the status line while a download waits to try again.
constexpr const char* TRY_NOW_TEXT = "Try now";

constexpr int WINDOW_WIDTH = 500;
constexpr int WINDOW_HEIGHT = 680;
constexpr int DRAG_BAND_HEIGHT = 50;
// How long the first check's results wait for a first frame that does not come (a window the
// system shows minimised paints only when restored).
constexpr int FIRST_FRAME_WAIT_MS = 1000;
constexpr int CONTENT_WIDTH = 470;
constexpr int CONTENT_TOP_SPACING = 17;
constexpr int CONTENT_SPACING = 8;
// A window shorter than its 680 pixels (a laptop scaled to 125 % or more) closes its gaps up
// first, so that more of the cards show above the buttons.
constexpr int SHORT_TOP_SPACING = 6;
constexpr int SHORT_CONTENT_SPACING = 4;

// The names tests and tools find the cards by, in the order of the requirements.
constexpr const char* CARD_NAMES[REQUIREMENT_COUNT] = {"archCard", "vcCard", "dxCard", "gameCard"};

QFont font_with(const QWidget* widget, int point_size, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPointSize(point_size);
    font.setWeight(weight);
    return font;
}

// What the progress bar is named while it counts a step: the status line's text, less its
// trailing dots, which a screen reader would read.
QString step_name(QString status) {
    while (status.endsWith(QLatin1Char('.'))) {
        status.chop(1);
    }
    return status;
}

// The status line's "tone" property, which the sheet colours it by.
const char* tone_of(StatusTone tone) {
    switch (tone) {
        case StatusTone::FAILURE:
            return "failure";
        case StatusTone::ARCHITECTURE_ERROR:
            return "architecture_error";
        case StatusTone::NORMAL:
            break;
    }
    return "normal";
}

// A page of the window: `content`, CONTENT_WIDTH wide and as tall as it asks, centred in the
// room below the title bar.
QWidget* page_around(QWidget* content, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content, 0, Qt::AlignCenter);
    return page;
}

QWidget* page_content(QWidget* parent, const char* name) {
    auto* content = new QWidget(parent);
    content->setObjectName(name);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    content->setFixedWidth(CONTENT_WIDTH);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(CONTENT_SPACING);
    return content;
}

}  // namespace

InstallerWindow::InstallerWindow(const std::filesystem::path& base_directory, ConfigMap config)
    : QMainWindow(nullptr),
      _logger(get_logger()),
      _session(std::make_unique<InstallSession>(base_directory, std::move(config), this)) {
    _setup_ui();
    _fit_to_screen();
    connect(_session.get(), &InstallSession::view_changed, this, &InstallerWindow::_draw);
    connect(_session.get(), &InstallSession::stage_began, this, &InstallerWindow::_on_stage_began);
    connect(_session.get(), &InstallSession::progressed, this, &InstallerWindow::_on_progress);
    _draw(_session->view());
    _session->start();
}

InstallerWindow::~InstallerWindow() = default;

void InstallerWindow::_setup_ui() {
    setWindowTitle("Vireth Installer");
    apply_base_font(this);
    setFixedSize(WINDOW_WIDTH, WINDOW_HEIGHT);  // until it is placed on a screen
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
    auto* title_bar = new TitleBar(_session->test_overrides_enabled(), this);
    connect(title_bar, &TitleBar::close_requested, this, &QWidget::close);
    connect(title_bar, &TitleBar::developer_requested, this,
            &InstallerWindow::_show_test_overrides);
    central_layout->addWidget(title_bar);

    auto* content_container = new QWidget(central);
    content_container->setObjectName("contentContainer");
    auto* container_layout = new QVBoxLayout(content_container);
    container_layout->setContentsMargins(0, 0, 0, 0);
    container_layout->setSpacing(0);
    _top_gap = new QSpacerItem(0, CONTENT_TOP_SPACING, QSizePolicy::Minimum, QSizePolicy::Fixed);
    container_layout->addSpacerItem(_top_gap);
    _pages = new QStackedWidget(content_container);
    _pages->setObjectName("pages");
    // Only one page shows at a time: screen readers need not hear of a "layered pane".
    present_as(_pages, QAccessible::Client);
    _requirements_page = _create_requirements_page();
    _requirements_page->setObjectName("requirementsPage");
    _pages->addWidget(_requirements_page);
    // The ready page is built when the game is first ready: the first frame never shows it, and
    // its fonts, icons and style cost the start time.
    container_layout->addWidget(_pages, 1);
    central_layout->addWidget(content_container, 1);
    _announcer = new StatusAnnouncer(central);
    connect(_announcer, &StatusAnnouncer::announced, this, &InstallerWindow::status_announced);
    setCentralWidget(central);
    setAttribute(Qt::WA_OpaquePaintEvent);

    _logger->info("UI Setup complete - Requirements card visible: {}",
                  bool_text(_requirements_card->isVisible()));
    _logger->info("Install buttons visible: {}", bool_text(_install_buttons->isVisible()));
    _logger->info("Progress bar visible: {}", bool_text(_progress_bar->isVisible()));
}

QWidget* InstallerWindow::_create_requirements_page() {
    _content = page_content(this, "contentWidget");
    QLayout* layout = _content->layout();

    _requirements_card = new GlassCard(false, _content);
    _requirements_card->setObjectName("requirementsCard");
    _requirements_card->setMinimumHeight(340);
    // A list of four items for screen readers, named by its heading.
    present_as(_requirements_card, QAccessible::List, AccessibleChildren::PRESENTED_ONLY);
    _requirements_card->setAccessibleName("System Requirements");
    auto* card_layout = new QVBoxLayout(_requirements_card);
    // With the card's 4-pixel sheet padding, a 12 × 10 inset.
    card_layout->setContentsMargins(8, 6, 8, 6);
    card_layout->setSpacing(6);
    auto* heading = new QLabel("System Requirements", _requirements_card);
    heading->setObjectName("requirementsHeading");
    heading->setFont(font_with(heading, 16, QFont::Medium));
    card_layout->addWidget(heading);
    for (const Requirement requirement : ALL_REQUIREMENTS) {
        const RequirementInfo& info = requirement_info(requirement);
        auto* card =
            new CheckCard(QString::fromUtf8(info.card_icon), QString::fromUtf8(info.card_title),
                          &info.card, _requirements_card);
        card->setObjectName(CARD_NAMES[index_of(requirement)]);
        card_layout->addWidget(card);
        _cards[index_of(requirement)] = card;
    }
    auto* cards_area = new CardsScrollArea(_content);
    cards_area->setObjectName("cardsArea");
    cards_area->setWidget(_requirements_card);
    layout->addWidget(cards_area);
    layout->addWidget(_create_install_buttons(_content));
    // On a short screen the cards give up their height, never the buttons.
    _install_buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    _progress_bar = new ModernProgressBar(_content);
    _progress_bar->setObjectName("progressBar");
    layout->addWidget(_progress_bar);
    _download_stats = new DownloadStats(_content);
    _download_stats->setObjectName("downloadStats");
    layout->addWidget(_download_stats);
    // It hides itself until its first figures; the line keeps its place from the start.
    _download_stats->set_place_kept(true);

    _status_label = new WrappingLabel("Verifying required components...", _content);
    _status_label->setObjectName("statusLabel");
    _status_label->setAlignment(Qt::AlignCenter);
    // A failure names the log's path: the player can select and copy it (the mouse only: the
    // keyboard's stops stay the controls).
    _status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _status_label->setFont(font_with(_status_label, 11, QFont::Normal));
    _status_label->setProperty("tone", QLatin1String(tone_of(StatusTone::NORMAL)));
    // "Open log" goes under the status line, or beside it where the window is short: a long
    // failure there already takes three lines at 200 %.
    auto* status_row = new QWidget(_content);
    status_row->setObjectName("statusRow");
    _status_row = new QBoxLayout(QBoxLayout::TopToBottom, status_row);
    _status_row->setContentsMargins(0, 0, 0, 0);
    _status_row->addWidget(_status_label, 1);
    _open_log_button = new OpenLogButton(status_row);
    _open_log_button->setObjectName("openLogButton");
    _open_log_button->hide();
    _status_row->addWidget(_open_log_button, 0, Qt::AlignCenter);
    _try_now_button = new ModernButton(QString::fromLatin1(TRY_NOW_TEXT),
                                       QStringLiteral("secondary"), status_row);
    _try_now_button->setObjectName("tryNowButton");
    _try_now_button->setAccessibleDescription(
        QStringLiteral("Tries the download again now instead of waiting"));
    _try_now_button->hide();
    connect(_try_now_button, &QPushButton::clicked, _session.get(), &InstallSession::try_now);
    _status_row->addWidget(_try_now_button, 0, Qt::AlignCenter);
    layout->addWidget(status_row);
    return page_around(_content, this);
}

QWidget* InstallerWindow::_ready() {
    if (!_ready_page) {
        _ready_page = _create_ready_page();
        _ready_page->setObjectName("readyPage");
        _pages->addWidget(_ready_page);
        // A page made after the window first showed: screen readers that listed the pages
        // before are told to list them again, or they would never find its buttons.
        QAccessibleEvent pages_changed(_pages, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&pages_changed);
        _success_panel->fit_to_height(_page_room());
    }
    return _ready_page;
}

QWidget* InstallerWindow::_create_ready_page() {
    QWidget* content = page_content(this, "readyContent");
    _success_panel = new SuccessPanel(content);
    _success_panel->setObjectName("successPanel");
    connect(_success_panel, &SuccessPanel::launch_clicked, this, &InstallerWindow::_launch_game);
    connect(_success_panel, &SuccessPanel::verify_clicked, _session.get(),
            &InstallSession::verify_game_files);
    connect(_success_panel, &SuccessPanel::close_clicked, this, [this] {
        _logger->info("User clicked Close Installer");
        close();
    });
    content->layout()->addWidget(_success_panel);
    return page_around(content, this);
}

QWidget* InstallerWindow::_create_install_buttons(QWidget* parent) {
    _install_buttons = new InstallButtons(parent);
    InstallSession* session = _session.get();
    connect(_install_buttons, &InstallButtons::auto_install_clicked, session,
            &InstallSession::install_all_missing);
    connect(_install_buttons, &InstallButtons::install_clicked, session, &InstallSession::install);
    connect(_install_buttons, &InstallButtons::pause_clicked, session, &InstallSession::pause);
    connect(_install_buttons, &InstallButtons::continue_clicked, session,
            &InstallSession::continue_install);
    connect(_install_buttons, &InstallButtons::exit_clicked, this, [this] {
        _logger->info("User clicked Exit");
        close();
    });
    return _install_buttons;
}

QScreen* InstallerWindow::_screen() const {
    return windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
}

void InstallerWindow::_fit_to_screen() {
    QScreen* screen = _screen();
    if (!screen) {
        _logger->warn("Could not detect screen for centering");
        return;
    }
    const QRect placed = placed_in(screen->availableGeometry(), {WINDOW_WIDTH, WINDOW_HEIGHT});
    setFixedSize(placed.size());
    move(placed.topLeft());
    _logger->info("Window centered on screen at ({}, {})", placed.x(), placed.y());
    if (placed.size() != QSize(WINDOW_WIDTH, WINDOW_HEIGHT)) {
        _logger->info("Window fitted to the screen's free area: {} x {}", placed.width(),
                      placed.height());
    }
    _fit_pages();
    _fit_card_texts();
}

void InstallerWindow::_fit_pages() {
    const bool short_window = height() < WINDOW_HEIGHT;
    _top_gap->changeSize(0, short_window ? SHORT_TOP_SPACING : CONTENT_TOP_SPACING,
                         QSizePolicy::Minimum, QSizePolicy::Fixed);
    _content->layout()->setSpacing(short_window ? SHORT_CONTENT_SPACING : CONTENT_SPACING);
    _download_stats->set_place_kept(!short_window);
    _status_label->setProperty("compact", short_window);
    repolish(_status_label);
    _status_row->setDirection(short_window ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _status_row->setSpacing(short_window ? SHORT_CONTENT_SPACING : CONTENT_SPACING);
    _top_gap->invalidate();
    centralWidget()->findChild<QWidget*>("contentContainer")->layout()->invalidate();
    if (_success_panel) {
        _success_panel->fit_to_height(_page_room());
    }
}

int InstallerWindow::_page_room() const {
    return height() - TitleBar::HEIGHT - _top_gap->sizeHint().height();
}

void InstallerWindow::_follow_screen() {
    QWindow* window = windowHandle();
    if (!window || _followed_window == window) {
        return;
    }
    _followed_window = window;
    // A new screen, a new scaling or a task bar that grew: placed again in the free area.
    const auto watch = [this](QScreen* screen) {
        if (screen) {
            connect(screen, &QScreen::availableGeometryChanged, this,
                    &InstallerWindow::_fit_to_screen, Qt::UniqueConnection);
        }
    };
    connect(window, &QWindow::screenChanged, this, [this, watch](QScreen* screen) {
        watch(screen);
        _fit_to_screen();
    });
    watch(window->screen());
}

// ---------------------------------------------------------------------------------------------
// Dragging by the top band.

void InstallerWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < DRAG_BAND_HEIGHT) {
        _drag_position = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    event->accept();
}

void InstallerWindow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::LeftButton && _drag_position) {
        move(event->globalPosition().toPoint() - *_drag_position);
    }
    event->accept();
}

void InstallerWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (_drag_position) {
        // Never left where its title bar, and so the way to drag it back, is off the screen.
        if (QScreen* screen = _screen()) {
            move(kept_inside(screen->availableGeometry(), frameGeometry()).topLeft());
        }
    }
    _drag_position.reset();
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Drawing the session's view.

void InstallerWindow::_draw(const SessionView& view) {
    QWidget* focused_before = focusWidget();
    const bool first = !_drawn;
    if (first || view.page != _drawn->page) {
        QWidget* leaving = _pages->currentWidget();
        if (QWidget* focused = focusWidget(); !first && focused && leaving->isAncestorOf(focused)) {
            // Hidden with the page, it would pass the focus to the next control of the window
            // (the close button) before the new page takes it: a screen reader would name both.
            focused->clearFocus();
        }
        _pages->setCurrentWidget(view.page == Page::READY ? _ready() : _requirements_page);
        if (view.page == Page::READY && !first) {
            _success_panel->show_animated();
        }
    }
    _draw_cards(view);
    if (view.progress == ProgressMode::COUNTING &&
        (first || _drawn->progress != ProgressMode::COUNTING)) {
        _follow_install(focused_before, QString::fromStdString(view.status_text));
    }
    if (first || view.buttons != _drawn->buttons) {
        const ButtonsView& buttons = view.buttons;
        _install_buttons->show_buttons(buttons.install, buttons.auto_install);
        _install_buttons->name_client_button(QString::fromStdString(buttons.client_button_text));
        _install_buttons->name_auto_install(QString::fromStdString(buttons.auto_install_text),
                                            QString::fromStdString(buttons.auto_install_name));
        _install_buttons->set_install_enabled(buttons.install_enabled);
        _draw_pause(buttons.pause);
    }
    if (_success_panel) {
        _success_panel->set_verify_offered(view.verify_offered);
        _success_panel->set_update_notice(QString::fromStdString(view.update_notice));
    }
    _draw_status(view);
    if (first || view.progress != _drawn->progress) {
        _draw_progress(view.progress);
    }
    const bool phase_changed_now = !first && view.phase != _drawn->phase;
    _drawn = view;
    if (view.page == Page::REQUIREMENTS) {
        _fit_card_texts();
    }
    _keep_focus_useful(focused_before, phase_changed_now);
    if (phase_changed_now && view.page == Page::READY) {
        // After the focus has moved to "Launch Game", so that the news is the last thing said.
        _announcer->announce(SuccessPanel::announcement());
    }
    if (phase_changed_now) {
        emit phase_changed(view.phase);
    }
}

// A button that hides or is disabled under the focus hands it to the next control in the chain,
// which after an install is the title bar's close button: the next Space would close the
// installer. The focus goes to what the player most likely wants next instead.
void InstallerWindow::_keep_focus_useful(QWidget* focused_before, bool phase_changed_now) {
    if (_test_overrides_panel && _test_overrides_panel->isVisible()) {
        return;
    }
    QWidget* focused = focusWidget();
    const bool lost = !focused || !focused->isVisible() || !focused->isEnabled() ||
                      (focused != focused_before && focused->objectName() == "closeButton");
    if (!lost && !phase_changed_now) {
        return;
    }
    QWidget* next = _drawn->page == Page::READY
                        ? static_cast<QWidget*>(_success_panel->launch_button())
                        : _install_buttons->most_useful();
    if (!next && (_drawn->progress == ProgressMode::COUNTING || focused == _progress_bar)) {
        // Nothing to press while an install, or the check after it, runs: it can be followed.
        next = _progress_bar;
    }
    if (next) {
        next->setFocus(Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

// An install starts: the focus leaves the button that started it for the progress bar before
// the buttons are disabled, or it would walk through each of them as they go (and a screen
// reader would name every one). A player reading a card, or at Exit, stays there.
void InstallerWindow::_follow_install(QWidget* focused, const QString& status) {
    _progress_bar->follow_step(step_name(status));
    // "Continue" becomes "Pause" under the player's focus: it stays for the next press.
    const bool on_an_install_button = !focused || (_install_buttons->isAncestorOf(focused) &&
                                                   focused != _install_buttons->exit_button() &&
                                                   focused != _install_buttons->pause_button());
    if (on_an_install_button) {
        _progress_bar->setFocus(Qt::OtherFocusReason);
    }
}

void InstallerWindow::_draw_cards(const SessionView& view) {
    if (!view.cards || (_drawn && _drawn->cards == view.cards)) {
        return;  // before the first check the cards keep their waiting look
    }
    for (const Requirement requirement : ALL_REQUIREMENTS) {
        const CardView& card = (*view.cards)[index_of(requirement)];
        _cards[index_of(requirement)]->set_status(card.status, QString::fromStdString(card.details),
                                                  QString::fromStdString(card.pill),
                                                  QString::fromStdString(card.note));
    }
}

void InstallerWindow::_draw_status(const SessionView& view) {
    if (!_drawn || view.status_tone != _drawn->status_tone) {
        _status_label->setProperty("tone", QLatin1String(tone_of(view.status_tone)));
        repolish(_status_label);
    }
    const QString text = QString::fromStdString(view.status_text);
    if (view.progress == ProgressMode::COUNTING) {
        _progress_bar->follow_step(step_name(text));
    } else {
        _progress_bar->stop_following();
    }
    if (!_drawn || view.open_log_offered != _drawn->open_log_offered ||
        text != _status_label->text()) {
        const std::filesystem::path log_path = log_file_path();
        _open_log_button->set_failure(
            log_path.empty() ? QString() : QString::fromStdString(path_to_utf8(log_path)), text);
        _open_log_button->setVisible(view.open_log_offered);
    }
    _try_now_button->setVisible(view.try_now_offered);
    if (text == _status_label->text()) {
        return;
    }
    _status_label->setText(text);
    if (view.page == Page::REQUIREMENTS) {
        _announcer->announce(text);
    }
}

void InstallerWindow::_draw_pause(PauseOffer offer) {
    switch (offer) {
        case PauseOffer::NONE:
            _install_buttons->show_pause(std::nullopt, false);
            break;
        case PauseOffer::PAUSE:
        case PauseOffer::PAUSE_UNAVAILABLE:
            _install_buttons->show_pause(PauseButton::Mode::PAUSE, offer == PauseOffer::PAUSE);
            break;
        case PauseOffer::CONTINUE:
            _install_buttons->show_pause(PauseButton::Mode::CONTINUE, true);
            break;
    }
}

void InstallerWindow::_draw_progress(ProgressMode mode) {
    const bool paused_or_continued =
        _drawn && ((_drawn->progress == ProgressMode::COUNTING && mode == ProgressMode::PAUSED) ||
                   (_drawn->progress == ProgressMode::PAUSED && mode == ProgressMode::COUNTING));
    if (paused_or_continued) {
        // The bar and the figures stay where the download stopped; continuing reports the kept
        // bytes at once.
        _continuing = mode == ProgressMode::COUNTING;
        if (!_continuing) {
            _download_stats->show_paused();
        }
        return;
    }
    _continuing = false;
    if (_drawn &&
        (_drawn->progress == ProgressMode::COUNTING || _drawn->progress == ProgressMode::PAUSED)) {
        // The install has ended: its figures gone, its bar where the last step left it.
        _stage.reset();
        _stopped_at = _progress_bar->maximum() > 0 ? _progress_bar->value() : 0;
        _download_stats->clear_figures();
    }
    _progress_bar->set_failed(mode == ProgressMode::FAILED);
    switch (mode) {
        case ProgressMode::BUSY:
            _progress_bar->set_indeterminate();
            break;
        case ProgressMode::EMPTY:
            _progress_bar->set_determinate();
            _progress_bar->set_value(0);
            break;
        case ProgressMode::FAILED:
            _progress_bar->set_determinate();
            _progress_bar->set_value(_stopped_at);
            break;
        case ProgressMode::COUNTING:
        case ProgressMode::PAUSED:
            _progress_bar->set_determinate();
            _progress_bar->set_value(0);
            break;  // the stages' reports drive the bar from here
    }
}

// The card texts get as many lines as the window has room for below the title bar.
void InstallerWindow::_fit_card_texts() {
    if (!isVisible() || !_drawn || !_drawn->cards) {
        return;  // the labels have no width yet, or show no details; showing fits them
    }
    fit_card_texts(_cards, _content, CONTENT_WIDTH, _page_room());
}

void InstallerWindow::_on_stage_began(InstallStage stage) {
    _stage = stage;
    switch (stage) {
        case InstallStage::DOWNLOADING:
            if (std::exchange(_continuing, false)) {
                _download_stats->continue_download();
                break;
            }
            _progress_bar->set_determinate();
            _progress_bar->set_value(0);
            _download_stats->start_download(0);
            break;
        case InstallStage::EXTRACTING:
            _continuing = false;
            _progress_bar->set_determinate();
            _progress_bar->set_value(0);
            _download_stats->start_extraction();
            break;
        case InstallStage::RUNNING_INSTALLER:
            _continuing = false;
            // Nothing to count: the installer runs until it ends.
            _progress_bar->set_indeterminate();
            _download_stats->clear_figures();
            break;
    }
}

void InstallerWindow::_on_progress(qint64 current, qint64 total) {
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
}

// ---------------------------------------------------------------------------------------------
// The ready page and closing.

void InstallerWindow::_launch_game() {
    if (_session->launch_game()) {
        show_message_box(this, QMessageBox::Information, "Success",
                         "Game launched successfully!\nThe installer will now close.");
        close();
        return;
    }
    show_message_box(this, QMessageBox::Critical, "Error",
                     "Failed to launch game.\nPlease check Vireth_Installer.log for details.");
}

void InstallerWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    _await_first_frame();
    _follow_screen();
    _fit_card_texts();
}

void InstallerWindow::_await_first_frame() {
    if (std::exchange(_first_frame_awaited, true)) {
        return;
    }
    // Results that came in the meantime would otherwise be drawn and their texts fitted before
    // the first paint, which a player waits for; the checking screen is painted first instead,
    // and the results follow in the next turn of the event loop.
    _session->hold_check_reports();
    centralWidget()->installEventFilter(this);
    QTimer::singleShot(FIRST_FRAME_WAIT_MS, this, &InstallerWindow::_first_frame_done);
}

void InstallerWindow::_first_frame_done() {
    if (std::exchange(_first_frame_done_already, true)) {
        return;
    }
    centralWidget()->removeEventFilter(this);
    _session->release_check_reports();
}

void InstallerWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
    if (_test_overrides_panel && _test_overrides_panel->isVisible()) {
        _test_overrides_panel->hide();
        return;
    }
    _logger->info("User pressed Escape");
    close();
}

bool InstallerWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Paint) {
        // The central widget fills the whole window, so its first paint is the first frame's;
        // the results come once that frame is done.
        QTimer::singleShot(0, this, &InstallerWindow::_first_frame_done);
    }
    if (watched == _test_overrides_panel && event->type() == QEvent::Hide) {
        // The panel is modal while it shows: the window under it comes back with it gone.
        centralWidget()->setEnabled(true);
        _keep_focus_useful(nullptr, true);
    }
    return QMainWindow::eventFilter(watched, event);
}

void InstallerWindow::closeEvent(QCloseEvent* event) {
    if (_drawn && _drawn->progress == ProgressMode::COUNTING && !_stop_confirmed &&
        !qApp->isSavingSession()) {
        // Whatever closes the window (Exit, its close button, Escape, Alt+F4) asks first; the
        // end of the system's session does not wait for an answer.
        const bool downloading = _stage == InstallStage::DOWNLOADING;
        _logger->info("Asking whether to stop the running {}",
                      downloading ? "download" : "installation");
        if (!ask_to_stop(this, downloading ? StopQuestion::DOWNLOAD : StopQuestion::INSTALL)) {
            _logger->info("User chose to keep installing");
            event->ignore();
            return;
        }
        _logger->info("User chose to stop");
        _stop_confirmed = true;
    }
    if (const std::string waiting = _drawn ? closing_status(*_drawn) : std::string();
        !waiting.empty()) {
        // Closing waits a few seconds for the installer: said before the wait, not after.
        _status_label->setText(QString::fromStdString(waiting));
        _status_label->repaint();
    }
    _session->shut_down();
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// Developer test overrides.

void InstallerWindow::_show_test_overrides() {
    bool granted = false;
    {
        // A new dialog for every press; the typed text goes with it.
        PasswordDialog dialog(
            this, QString::fromStdString(_session->settings().developer_password_sha256));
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
        _test_overrides_panel->installEventFilter(this);
        connect(_test_overrides_panel, &TestOverridesPanel::overrides_changed, this,
                [this] { _session->set_overrides(_test_overrides_panel->get_overrides()); });
        _test_overrides_panel->move((width() - _test_overrides_panel->width()) / 2,
                                    (height() - _test_overrides_panel->height()) / 2);
    }
    // Tab walks the panel alone, not the buttons hidden under it.
    centralWidget()->setEnabled(false);
    _test_overrides_panel->show();
    _test_overrides_panel->raise();
    if (auto* first_choice = _test_overrides_panel->findChild<QRadioButton*>()) {
        first_choice->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace vireth
