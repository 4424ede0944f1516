#include "ui/components/modern_progress.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QPaintEvent>

#include <cmath>
#include <limits>

#include "ui/animations/effects.h"
#include "ui/components/accessible_roles.h"
#include "ui/components/focus_ring.h"
#include "ui/components/repolish.h"

using namespace vireth;

namespace {

constexpr const char* WHOLE_NAME = "Installation progress";

// Drawn in the margin the style leaves around the bar (2 pixels each side): one ring of each
// colour.
class ProgressFocusRing : public QFocusFrame {
public:
    using QFocusFrame::QFocusFrame;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        paint_focus_ring(this, QRectF(rect()), 2, 1);
    }
};

}  // namespace

ModernProgressBar::ModernProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    setProperty("failed", false);
    setProperty("still", false);
    setAccessibleName(WHOLE_NAME);
    setFixedHeight(4);
    setRange(0, 100);
    setValue(0);
}

void ModernProgressBar::set_value(int value, bool /*animate*/) {
    setValue(value);
}

void ModernProgressBar::set_failed(bool failed) {
    // An unchanged flag skips the repolish, so callers may repeat it freely.
    if (failed == _failed) {
        return;
    }
    _failed = failed;
    setProperty("failed", _failed);
    vireth::repolish(this);
}

void ModernProgressBar::set_indeterminate() {
    setRange(0, 0);
    _show_busy_still(motion_reduced());
}

void ModernProgressBar::set_determinate() {
    setRange(0, 100);
    _show_busy_still(false);
}

void ModernProgressBar::_show_busy_still(bool still) {
    if (property("still").toBool() == still) {
        return;
    }
    setProperty("still", still);
    vireth::repolish(this);
}

bool ModernProgressBar::event(QEvent* event) {
    // The style moves the busy chunk by sending these to the bar; one left unaccepted stops the
    // style's animation where it stands.
    if (event->type() == QEvent::StyleAnimationUpdate && property("still").toBool()) {
        event->ignore();
        return true;
    }
    return QProgressBar::event(event);
}

void ModernProgressBar::update_download_progress(qint64 current, qint64 total) {
    if (total <= 0) {
        setValue(0);
        return;
    }
    // Truncating keeps the bar from showing 100 early: 1999 of 2000 bytes is 99.95 and shows as
    // 99.
    const double percent =
        std::trunc(static_cast<double>(current) / static_cast<double>(total) * 100.0);
    // A count far beyond its total would not fit an int; it is out of range either way.
    if (percent < std::numeric_limits<int>::min() || percent > std::numeric_limits<int>::max()) {
        return;
    }
    setValue(static_cast<int>(percent));
}

void ModernProgressBar::follow_step(const QString& step) {
    set_accessible_name_if_new(this, step.isEmpty() ? QString::fromLatin1(WHOLE_NAME) : step);
    setFocusPolicy(Qt::TabFocus);
}

void ModernProgressBar::stop_following() {
    set_accessible_name_if_new(this, QString::fromLatin1(WHOLE_NAME));
    // A focus it holds stays until its owner gives it to what comes next: taken away now, it
    // would fall to the window, and a screen reader would name the window in between.
    setFocusPolicy(Qt::NoFocus);
}

void ModernProgressBar::focusInEvent(QFocusEvent* event) {
    QProgressBar::focusInEvent(event);
    if (!_focus_ring) {
        _focus_ring = new ProgressFocusRing(parentWidget());
        _focus_ring->setWidget(this);
    }
    _focus_ring->show();
}

void ModernProgressBar::focusOutEvent(QFocusEvent* event) {
    QProgressBar::focusOutEvent(event);
    if (_focus_ring) {
        _focus_ring->hide();
    }
}
