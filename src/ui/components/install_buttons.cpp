/*
 * Builds the button area of the install phase and turns its clicks into signals; which buttons
 * show and which are enabled comes from the caller. "Auto Install All" and the pause button share
 * the first row, and show_buttons and show_pause settle between them which one is seen, through
 * `_auto_install_wanted` and the pause button's hidden state. Both end in keep_rows_whole, since
 * the height needed changes with the rows that show.
 */
#include "ui/components/install_buttons.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/resources/styles.h"

namespace {

constexpr int MINIMUM_HEIGHT = 130;
constexpr int ROW_SPACING = 8;
constexpr int BUTTON_SPACING = 12;

ModernButton* make_button(const QString& text, const char* variant, const char* name,
                          QWidget* parent) {
    auto* button = new ModernButton(text, variant, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

// Qt's default tab order follows creation, so the focus order is auto install, pause, VC++,
// DirectX, client, exit. The pause button is made in the initialiser list to come second; moving
// these lines changes the tab order.
InstallButtons::InstallButtons(QWidget* parent)
    : QWidget(parent),
      _auto_install_btn(
          make_button(QStringLiteral("⚡ Auto Install All"), "primary", "autoInstallButton", this)),
      _pause_btn(new PauseButton(this)) {
    using vireth::Requirement;
    // Made in the order they are tabbed through.
    ModernButton* install_vc =
        _install_button(Requirement::VC_RUNTIME, "warning", "installVcButton");
    ModernButton* install_dx = _install_button(Requirement::DIRECTX, "warning", "installDxButton");
    ModernButton* download_client =
        _install_button(Requirement::GAME_FILES, "secondary", "downloadClientButton");
    _exit_btn = make_button("Exit", "destructive", "exitButton", this);
    // The symbol is for the eye; a screen reader would read its Unicode name.
    _auto_install_btn->setAccessibleName(QStringLiteral("Auto Install All"));
    setObjectName("buttonContainer");
    setMinimumHeight(MINIMUM_HEIGHT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ROW_SPACING);

    auto* first_row = new QHBoxLayout();
    first_row->addWidget(_auto_install_btn);
    _pause_btn->setObjectName("pauseButton");
    // An explicit hide keeps the button out of sight when the parent is shown; show_pause brings
    // it in.
    _pause_btn->hide();
    first_row->addWidget(_pause_btn);
    layout->addLayout(first_row);

    auto* second_row = new QHBoxLayout();
    second_row->setSpacing(BUTTON_SPACING);
    second_row->addWidget(install_vc);
    second_row->addWidget(install_dx);
    layout->addLayout(second_row);

    auto* third_row = new QHBoxLayout();
    third_row->setSpacing(BUTTON_SPACING);
    download_client->setFixedHeight(vireth::BUTTON_HEIGHT);
    _exit_btn->setFixedHeight(vireth::BUTTON_HEIGHT);
    // Equal stretch factors share the row's width evenly between the two buttons.
    third_row->addWidget(download_client, 1);
    third_row->addWidget(_exit_btn, 1);
    layout->addLayout(third_row);
    // Fewer rows than the area's minimum height leaves room below them, not between them.
    layout->addStretch();

    keep_rows_whole();
    connect(_auto_install_btn, &QPushButton::clicked, this, &InstallButtons::auto_install_clicked);
    connect(_exit_btn, &QPushButton::clicked, this, &InstallButtons::exit_clicked);
    connect(_pause_btn, &PauseButton::pause_clicked, this, &InstallButtons::pause_clicked);
    connect(_pause_btn, &PauseButton::continue_clicked, this, &InstallButtons::continue_clicked);
}

// Precondition: the requirement's table entry has install data, as it is dereferenced here. The
// button goes into the slot of its requirement, where the show, enable and naming methods find it;
// slots never filled stay null.
ModernButton* InstallButtons::_install_button(vireth::Requirement requirement, const char* variant,
                                              const char* name) {
    const vireth::RequirementInstall& install = *vireth::requirement_info(requirement).install;
    ModernButton* button = make_button(QString::fromUtf8(install.button_text), variant, name, this);
    _install_btns[vireth::index_of(requirement)] = button;
    connect(button, &QPushButton::clicked, this,
            [this, requirement] { emit install_clicked(requirement); });
    return button;
}

void InstallButtons::show_buttons(const std::array<bool, vireth::REQUIREMENT_COUNT>& install,
                                  bool auto_install) {
    for (const vireth::Requirement requirement : vireth::ALL_REQUIREMENTS) {
        if (ModernButton* button = _install_btns[vireth::index_of(requirement)]) {
            button->setVisible(install[vireth::index_of(requirement)]);
        }
    }
    _auto_install_wanted = auto_install;
    // isHidden reports the button's own state even before the window is on screen, where isVisible
    // would be false for both. With `auto_install` true while "Pause" shows, the button stays
    // hidden, and show_pause without a mode later brings it back from the stored wish.
    _auto_install_btn->setVisible(auto_install && _pause_btn->isHidden());
    keep_rows_whole();
}

void InstallButtons::name_client_button(const QString& text) {
    ModernButton* button = _install_btns[vireth::index_of(vireth::Requirement::GAME_FILES)];
    if (button->text() != text) {
        button->setText(text);
    }
}

void InstallButtons::name_auto_install(const QString& text, const QString& accessible_name) {
    if (_auto_install_btn->text() != text) {
        _auto_install_btn->setText(text);
    }
    // Set outside the text check, so that a new name gets through even when the text stays the
    // same.
    _auto_install_btn->setAccessibleName(accessible_name);
}

// Without a mode the pause button is only hidden; it keeps its last mode and enabled state, and
// `enabled` is ignored.
void InstallButtons::show_pause(std::optional<PauseButton::Mode> mode, bool enabled) {
    if (mode) {
        _pause_btn->set_mode(*mode);
        _pause_btn->setEnabled(enabled);
    }
    // Shown before the other goes, so that a focused "Auto Install All" has a neighbour.
    _pause_btn->setVisible(mode.has_value());
    _auto_install_btn->setVisible(_auto_install_wanted && !mode);
    keep_rows_whole();
}

// Hidden buttons take no room in the layout, so this must run after each change of visibility.
// With rows 40 high, three need 3 * 40 + 2 * 8 = 136 and raise the minimum to 136; two need 88 and
// leave it at 130.
void InstallButtons::keep_rows_whole() {
    // The area's minimum keeps its look with fewer rows; with more, a short window must not
    // squeeze the rows below their buttons' height (the cards above scroll instead).
    setMinimumHeight(std::max(MINIMUM_HEIGHT, layout()->minimumSize().height()));
}

// Hidden buttons are switched too, so they reappear in the right state. The pause button is left
// out: show_pause sets its state.
void InstallButtons::set_install_enabled(bool enabled) {
    _auto_install_btn->setEnabled(enabled);
    for (ModernButton* button : _install_btns) {
        if (button) {
            button->setEnabled(enabled);
        }
    }
}

// isVisibleTo asks whether a button would show if this area did, so the answer also holds before
// the window is shown. Single installs are tried in the order of their requirement index.
ModernButton* InstallButtons::most_useful() const {
    if (_pause_btn->isVisibleTo(this) && _pause_btn->isEnabled()) {
        return _pause_btn;
    }
    if (_auto_install_btn->isVisibleTo(this) && _auto_install_btn->isEnabled()) {
        return _auto_install_btn;
    }
    for (ModernButton* button : _install_btns) {
        if (button && button->isVisibleTo(this) && button->isEnabled()) {
            return button;
        }
    }
    return nullptr;
}
