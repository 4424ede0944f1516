#include "ui/components/modern_progress.h"

#include <QEvent>

#include "ui/animations/effects.h"
#include "ui/components/repolish.h"

#include <cmath>
#include <limits>

using namespace vireth;

ModernProgressBar::ModernProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    setProperty("failed", false);
    setProperty("still", false);
    setAccessibleName("Installation progress");
    setFixedHeight(4);
    setRange(0, 100);
    setValue(0);
}

void ModernProgressBar::set_value(int value, bool /*animate*/) {
    setValue(value);
}

void ModernProgressBar::set_failed(bool failed) {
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
    const double percent =
        std::trunc(static_cast<double>(current) / static_cast<double>(total) * 100.0);
    // A count far beyond its total would not fit an int; it is out of range either way.
    if (percent < std::numeric_limits<int>::min() || percent > std::numeric_limits<int>::max()) {
        return;
    }
    setValue(static_cast<int>(percent));
}
