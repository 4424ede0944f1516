/*
 * A push button that the style sheet can style by its `variant` property and that Enter presses
 * too. focusInEvent records whether the focus came from something other than the mouse, and
 * paintEvent draws the focus ring from that record.
 */
#include "ui/components/modern_button.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include <stdexcept>

#include "ui/components/focus_ring.h"
#include "ui/components/repolish.h"
#include "ui/resources/styles.h"

using namespace vireth;

namespace {

bool is_known_variant(const QString& value) {
    return value == QLatin1String("primary") || value == QLatin1String("warning") ||
           value == QLatin1String("secondary") || value == QLatin1String("destructive");
}

}  // namespace

ModernButton::ModernButton(const QString& text, const QString& variant, QWidget* parent)
    : QPushButton(text, parent), _variant(variant) {
    setProperty("variant", _variant);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
}

// An unknown value throws before anything changes, so the old variant stays. The repolish is
// needed because a style sheet does not look at a changed property again by itself.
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
    // Keypad Enter carries the keypad modifier, and presses as Return does.
    const bool unmodified = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Holding the key down would otherwise click again with each repeat.
    if (enter && unmodified && !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ModernButton::focusInEvent(QFocusEvent* event) {
    // A window that comes back to the front gives focus back as it was: the ring with it.
    if (event->reason() != Qt::ActiveWindowFocusReason) {
        // Tab or a shortcut turns the ring on, a mouse click turns it off.
        _ring_wanted = event->reason() != Qt::MouseFocusReason;
    }
    QPushButton::focusInEvent(event);
}

void ModernButton::paintEvent(QPaintEvent* event) {
    // The base class paints first, so that the ring lies on top.
    QPushButton::paintEvent(event);
    if (hasFocus() && _ring_wanted) {
        paint_focus_ring(this, QRectF(rect()), RADIUS.at("md"));
    }
}
