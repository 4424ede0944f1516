/*
 * Lays out the title, a stretch, the optional developer button and the close button in one row of
 * fixed height. The helper functions create and style the widgets, which the bar owns as their
 * parent. Clicks are forwarded from signal to signal, so nothing closes or opens unless the owner
 * connects to the bar's signals.
 */
#include "ui/components/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/components/modern_button.h"
#include "ui/icon_loader.h"
#include "ui/resources/styles.h"

namespace {

constexpr int BUTTON_SIZE = 32;
constexpr int DEVELOPER_ICON_SIZE = 20;

QLabel* make_title(QWidget* parent) {
    auto* title = new QLabel("Vireth Installer", parent);
    title->setObjectName("titleLabel");
    QFont font = title->font();
    font.setPointSize(11);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    return title;
}

QPushButton* make_developer_button(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName("developerButton");
    button->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    const QIcon heart = vireth::load_icon(vireth::Icons::FAVORITE, DEVELOPER_ICON_SIZE,
                                          vireth::color_text("red_500"));
    button->setIcon(heart);
    // The recoloured icon reports only the 20 x 20 it was asked for. The plain icon that load_icon
    // falls back to may report other sizes or none, and with none the constant is used.
    const auto sizes = heart.availableSizes();
    button->setIconSize(sizes.isEmpty() ? QSize(DEVELOPER_ICON_SIZE, DEVELOPER_ICON_SIZE)
                                        : sizes.first());
    button->setToolTip("Test Overrides (Developer)");
    button->setAccessibleName("Test Overrides (Developer)");
    return button;
}

ModernButton* make_close_button(QWidget* parent) {
    auto* button = new ModernButton(QStringLiteral("✕"), "destructive", parent);
    button->setObjectName("closeButton");
    // A screen reader would read the bare symbol's Unicode name.
    button->setAccessibleName("Close");
    button->setToolTip("Close");
    button->setFixedSize(BUTTON_SIZE, BUTTON_SIZE);
    return button;
}

}  // namespace

TitleBar::TitleBar(bool with_developer_button, QWidget* parent) : QWidget(parent) {
    setObjectName("titleBar");
    // A QWidget subclass draws the sheet's background only when asked to.
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(HEIGHT);
    auto* layout = new QHBoxLayout(this);
    // With no vertical margins, a 32-pixel button in the 40-pixel bar has 4 pixels above and below
    // it.
    layout->setContentsMargins(16, 0, 8, 0);
    layout->setSpacing(8);

    layout->addWidget(make_title(this));
    // The stretch takes the spare width, which keeps the title left and the buttons right.
    layout->addStretch();
    if (with_developer_button) {
        QPushButton* developer_button = make_developer_button(this);
        connect(developer_button, &QPushButton::clicked, this, &TitleBar::developer_requested);
        layout->addWidget(developer_button);
    }
    ModernButton* close_button = make_close_button(this);
    connect(close_button, &QPushButton::clicked, this, &TitleBar::close_requested);
    layout->addWidget(close_button);
}
