/*
 * Extends a push button with a style variant, a click on Return and a focus ring of its own. The
 * variant is published as a dynamic property for the style sheet, so changing it needs a repolish.
 * focusInEvent records how the focus arrived, and paintEvent reads that record to decide whether
 * to draw the ring.
 */
#include "ui/components/modern_button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include <stdexcept>

#include "ui/components/repolish.h"
#include "ui/resources/styles.h"

using namespace vireth;

namespace {

// The match is exact and case-sensitive: "Primary" is not a known variant.
bool is_known_variant(const QString& value) {
    return value == QLatin1String("primary") || value == QLatin1String("warning") ||
           value == QLatin1String("secondary") || value == QLatin1String("destructive");
}

// Two rings, light outside and black inside, 21:1 against each other: whatever the button's
// fill and whatever it stands on, one of them stands out by at least 3:1.
void paint_focus_ring(QWidget* widget) {
    constexpr int RING_WIDTH = 2;
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so a 2-pixel pen needs an inset of 1 to stay inside the
    // widget. The outer ring then covers pixels 0 to 2 from the edge, and the inner one, 2 further
    // in, covers 2 to 4.
    const QRectF outer = QRectF(widget->rect()).adjusted(1, 1, -1, -1);
    const double radius = RADIUS.at("md");
    painter.setPen(QPen(QColor(color_text("white")), RING_WIDTH));
    painter.drawRoundedRect(outer, radius, radius);
    painter.setPen(QPen(QColor(color_text("black")), RING_WIDTH));
    painter.drawRoundedRect(outer.adjusted(RING_WIDTH, RING_WIDTH, -RING_WIDTH, -RING_WIDTH),
                            radius - RING_WIDTH, radius - RING_WIDTH);
}

}  // namespace

ModernButton::ModernButton(const QString& text, const QString& variant, QWidget* parent)
    : QPushButton(text, parent), _variant(variant) {
    setProperty("variant", _variant);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
}

void ModernButton::update_variant(const QString& value) {
    if (!is_known_variant(value)) {
        throw std::invalid_argument("Invalid variant: " + value.toStdString());
    }
    _variant = value;
    setProperty("variant", _variant);
    repolish(this);
}

void ModernButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Auto-repeats and combinations with a modifier are left to the base class.
    if (enter && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ModernButton::focusInEvent(QFocusEvent* event) {
    // A window that comes back to the front gives focus back as it was: the ring with it.
    if (event->reason() != Qt::ActiveWindowFocusReason) {
        _ring_wanted = event->reason() != Qt::MouseFocusReason;
    }
    QPushButton::focusInEvent(event);
}

void ModernButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    // Drawn after the base class so that the ring lies on top of the styled button. _ring_wanted
    // keeps its value when focus leaves, hence the hasFocus check.
    if (hasFocus() && _ring_wanted) {
        paint_focus_ring(this);
    }
}
