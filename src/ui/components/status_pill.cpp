/*
 * Shows a check status as a coloured label: set_status writes the upper-case text and hands the
 * same string to update_status_style, which sets the property the sheet selects on and polishes
 * the widget again.
 */
#include "ui/components/status_pill.h"

#include <QAbstractAnimation>
#include <QFont>
#include <QPropertyAnimation>

#include "ui/animations/effects.h"
#include "ui/components/repolish.h"
#include "ui/resources/styles.h"

using namespace vireth;

StatusPill::StatusPill(QWidget* parent) : QLabel(parent), _status(QStringLiteral("WAITING")) {
    setAlignment(Qt::AlignCenter);
    setFixedHeight(vireth::PILL_HEIGHT);
    setMinimumWidth(80);
    QFont pill_font = font();
    pill_font.setPointSize(9);
    pill_font.setBold(true);
    setFont(pill_font);
    setText(_status);
    setProperty("status", _status);
}

void StatusPill::update_status_style(const QString& status_value) {
    _status = status_value;
    setProperty("status", _status);
    repolish(this);
}

void StatusPill::set_status(CheckStatus status, bool animate) {
    const std::string_view display = display_value(status);
    const QString text =
        QString::fromUtf8(display.data(), static_cast<qsizetype>(display.size())).toUpper();
    setText(text);
    update_status_style(text);
    if (animate) {
        // The animation deletes itself when it stops, so each call starts a new one and none is
        // kept.
        fade_in(this, 200)->start(QAbstractAnimation::DeleteWhenStopped);
    }
}
