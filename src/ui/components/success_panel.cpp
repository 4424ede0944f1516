#include "ui/components/success_panel.h"

#include <QAbstractAnimation>
#include <QFont>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "engine/requirements/requirements_public.h"
#include "ui/animations/effects.h"
#include "ui/components/icon_label.h"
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

constexpr int ICON_SIZE = 80;

// The panel's inset, its four gaps and the check mark's size: as drawn where there is room, and
// the least they give way to on a short screen (200 % on a laptop).
struct Spacing {
    int inset;
    std::array<int, 4> gaps;
    int icon;
};
constexpr Spacing ROOMY = {vireth::SPACING.at("2xl"), {24, 24, 24 + 16, 16}, ICON_SIZE};
constexpr Spacing TIGHT = {16, {8, 6, 16, 8}, 40};

int between(int tight, int roomy, double share) {
    return tight + static_cast<int>(std::floor((roomy - tight) * share));
}

// The spacing `share` of the way from TIGHT (0) to ROOMY (1).
Spacing spacing_at(double share) {
    Spacing spacing{};
    spacing.inset = between(TIGHT.inset, ROOMY.inset, share);
    for (std::size_t index = 0; index < spacing.gaps.size(); ++index) {
        spacing.gaps[index] = between(TIGHT.gaps[index], ROOMY.gaps[index], share);
    }
    spacing.icon = between(TIGHT.icon, ROOMY.icon, share);
    return spacing;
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
                                      QStringLiteral("secondary"), this)),
      _update_notice(make_text_label(QString(), 9, false, this)) {
    _icon_label->setObjectName("iconLabel");
    _title_label->setObjectName("titleLabel");
    _subtitle_label->setObjectName("subtitleLabel");
    _launch_button->setObjectName("launchButton");
    _close_button->setObjectName("closeInstallerButton");
    _verify_button->setObjectName("verifyButton");
    _verify_button->hide();
    _update_notice->setObjectName("updateNotice");
    // The sheet's small muted text: a remark, not a warning.
    _update_notice->setProperty("styleClass", QStringLiteral("small"));
    _update_notice->setWordWrap(true);
    _update_notice->hide();

    auto* column = new QVBoxLayout(this);
    // The layout's margins are the panel's inset (the sheet pads it by nothing), so that it can
    // give way on a short screen.
    column->setContentsMargins(ROOMY.inset, ROOMY.inset, ROOMY.inset, ROOMY.inset);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignCenter);
    std::size_t next_gap = 0;
    const auto gap = [this, column, &next_gap] {
        const int height = ROOMY.gaps[next_gap];
        _gaps[next_gap++] = new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
        column->addSpacerItem(_gaps[next_gap - 1]);
    };

    _icon_label->setFixedSize(ICON_SIZE, ICON_SIZE);
    _icon_label->setAlignment(Qt::AlignCenter);
    show_icon(
        _icon_label,
        load_icon(QString::fromLatin1(Icons::TASK_ALT), ICON_SIZE, vireth::color_text("success")),
        ICON_SIZE);
    column->addWidget(_icon_label, 0, Qt::AlignCenter);
    gap();
    column->addWidget(_title_label);
    gap();
    column->addWidget(_subtitle_label);
    gap();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addWidget(_launch_button);
    buttons->addWidget(_close_button);
    column->addLayout(buttons);
    gap();
    column->addWidget(_verify_button);
    column->addWidget(_update_notice);

    connect(_launch_button, &QPushButton::clicked, this, &SuccessPanel::launch_clicked);
    connect(_close_button, &QPushButton::clicked, this, &SuccessPanel::close_clicked);
    connect(_verify_button, &QPushButton::clicked, this, &SuccessPanel::verify_clicked);
}

QString SuccessPanel::announcement() {
    return QString::fromLatin1(TITLE) + QStringLiteral(". ") + QString::fromLatin1(MESSAGE);
}

void SuccessPanel::set_verify_offered(bool offered) {
    if (_verify_button->isVisibleTo(this) == offered) {
        return;
    }
    _verify_button->setVisible(offered);
    _apply_fit();
}

void SuccessPanel::set_update_notice(const QString& text) {
    if (_update_notice->text() == text && _update_notice->isVisibleTo(this) == !text.isEmpty()) {
        return;
    }
    _update_notice->setText(text);
    _update_notice->setAccessibleName(text);
    _update_notice->setVisible(!text.isEmpty());
    _apply_fit();
}

void SuccessPanel::fit_to_height(int room) {
    _room = room;
    _apply_fit();
}

void SuccessPanel::_apply_fit() {
    if (_room <= 0) {
        return;
    }
    ensurePolished();
    const bool verify = _verify_button->isVisibleTo(this);
    // What never gives way: the sheet's margin and border, the texts and the buttons.
    const int fixed =
        (height() - contentsRect().height()) + _title_label->sizeHint().height() +
        _subtitle_label->sizeHint().height() +
        std::max(_launch_button->sizeHint().height(), _close_button->sizeHint().height()) +
        (verify ? _verify_button->sizeHint().height() : 0) +
        (_update_notice->isVisibleTo(this) ? _update_notice->sizeHint().height() : 0);
    const auto needed = [&](const Spacing& spacing, bool with_icon) {
        const int total = fixed + 2 * spacing.inset + spacing.gaps[0] + spacing.gaps[1] +
                          spacing.gaps[2] + spacing.gaps[3];
        return total + (with_icon ? spacing.icon : -spacing.gaps[0]);
    };
    const int roomy = needed(ROOMY, true);
    const int tight = needed(TIGHT, true);
    const bool with_icon = _room >= tight;
    const double share = _room >= roomy ? 1.0
                         : with_icon    ? static_cast<double>(_room - tight) / (roomy - tight)
                                        : 0.0;
    const Spacing spacing = spacing_at(share);

    layout()->setContentsMargins(spacing.inset, spacing.inset, spacing.inset, spacing.inset);
    for (std::size_t index = 0; index < _gaps.size(); ++index) {
        const bool gap_shown = index != 0 || with_icon;
        _gaps[index]->changeSize(0, gap_shown ? spacing.gaps[index] : 0, QSizePolicy::Minimum,
                                 QSizePolicy::Fixed);
    }
    _icon_label->setVisible(with_icon);
    if (with_icon && _icon_label->width() != spacing.icon) {
        _icon_label->setFixedSize(spacing.icon, spacing.icon);
        show_icon(_icon_label,
                  load_icon(QString::fromLatin1(Icons::TASK_ALT), spacing.icon,
                            vireth::color_text("success")),
                  spacing.icon);
    }
    layout()->invalidate();
}

void SuccessPanel::show_animated() {
    show();
    fade_in(this, 300)->start(QAbstractAnimation::DeleteWhenStopped);
}
