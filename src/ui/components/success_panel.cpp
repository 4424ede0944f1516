#include "ui/components/success_panel.h"

#include <QAbstractAnimation>
#include <QFont>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "engine/requirements/requirements_public.h"
#include "ui/animations/effects.h"
#include "ui/icon_loader.h"
#include "ui/resources/styles.h"

using namespace vireth;

namespace {

constexpr const char* TITLE = "Setup Complete";
constexpr const char* MESSAGE = "Your Vireth client is ready to play!";

QLabel* make_text_label(const QString& text, int point_size, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont label_font = label->font();
    label_font.setPointSize(point_size);
    label_font.setBold(bold);
    label->setFont(label_font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

ModernButton* make_action_button(const QString& text, const QString& variant, const char* icon_name,
                                 QWidget* parent) {
    auto* button = new ModernButton(text, variant, parent);
    button->setMinimumWidth(160);
    // 48 pixels on screen, as the sheet's rule for these two lets them be (the general button
    // rule holds a button to 44).
    button->setMinimumHeight(48);
    button->setIcon(
        load_icon(QString::fromLatin1(icon_name), 20, vireth::color_text("text_primary")));
    return button;
}

}  // namespace

SuccessPanel::SuccessPanel(QWidget* parent)
    : GlassCard(false, parent),
      _icon_label(new QLabel(this)),
      _title_label(make_text_label(QString::fromLatin1(TITLE), 24, true, this)),
      _subtitle_label(make_text_label(QString::fromLatin1(MESSAGE), 14, false, this)),
      _launch_button(make_action_button(QStringLiteral("Launch Game"), QStringLiteral("primary"),
                                        Icons::PLAY_ARROW, this)),
      _close_button(make_action_button(QStringLiteral("Close Installer"),
                                       QStringLiteral("secondary"), Icons::CLOSE, this)),
      _verify_button(new ModernButton(QString::fromUtf8(VERIFY_BUTTON_TEXT),
                                      QStringLiteral("secondary"), this)) {
    _icon_label->setObjectName("iconLabel");
    _title_label->setObjectName("titleLabel");
    _subtitle_label->setObjectName("subtitleLabel");
    _launch_button->setObjectName("launchButton");
    _close_button->setObjectName("closeInstallerButton");
    _verify_button->setObjectName("verifyButton");
    _verify_button->hide();

    auto* column = new QVBoxLayout(this);
    // The sheet's 48-pixel padding is the panel's inset; a layout margin would double it.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignCenter);
    // The gaps are 24 pixels where there is room and give way on a short screen (150 % on a
    // laptop), where fixed ones would push the icon into the title.
    const auto gap = [column](int height) {
        column->addSpacerItem(
            new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Preferred));
    };

    _icon_label->setFixedSize(80, 80);
    _icon_label->setScaledContents(true);
    _icon_label->setAlignment(Qt::AlignCenter);
    _icon_label->setPixmap(
        load_icon(QString::fromLatin1(Icons::TASK_ALT), 80, vireth::color_text("success"))
            .pixmap(80, 80));
    column->addWidget(_icon_label, 0, Qt::AlignCenter);
    gap(24);
    column->addWidget(_title_label);
    gap(24);
    column->addWidget(_subtitle_label);
    gap(24 + 16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addWidget(_launch_button);
    buttons->addWidget(_close_button);
    column->addLayout(buttons);
    gap(16);
    column->addWidget(_verify_button);

    connect(_launch_button, &QPushButton::clicked, this, &SuccessPanel::launch_clicked);
    connect(_close_button, &QPushButton::clicked, this, &SuccessPanel::close_clicked);
    connect(_verify_button, &QPushButton::clicked, this, &SuccessPanel::verify_clicked);
}

QString SuccessPanel::announcement() {
    return QString::fromLatin1(TITLE) + QStringLiteral(". ") + QString::fromLatin1(MESSAGE);
}

void SuccessPanel::set_verify_offered(bool offered) {
    _verify_button->setVisible(offered);
}

void SuccessPanel::show_animated() {
    show();
    fade_in(this, 300)->start(QAbstractAnimation::DeleteWhenStopped);
}
