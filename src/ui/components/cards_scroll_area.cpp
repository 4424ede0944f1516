#include "ui/components/cards_scroll_area.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

// Room kept above and below a focused card, for its ring and a glimpse of its neighbours.
constexpr int FOCUS_MARGIN = 8;

}  // namespace

CardsScrollArea::CardsScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // The cards take the focus themselves, and the area follows them: it is no stop of its own
    // (one that a screen reader could only call a "layered pane").
    setFocusPolicy(Qt::NoFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && widget() && widget()->isAncestorOf(now)) {
            ensureWidgetVisible(now, 0, FOCUS_MARGIN);
        }
    });
}

QSize CardsScrollArea::sizeHint() const {
    if (!widget()) {
        return QScrollArea::sizeHint();
    }
    const int frame = 2 * frameWidth();
    QSize hint = widget()->sizeHint();
    const int bar = verticalScrollBar()->sizeHint().width();
    if (widget()->hasHeightForWidth() && width() > frame + bar) {
        // Measured also at the width a scroll bar leaves the cards: a bar that once showed
        // would otherwise keep itself, the texts beside it wrapping taller than the area asked.
        hint.setHeight(
            std::max({widget()->heightForWidth(width() - frame),
                      widget()->heightForWidth(width() - frame - bar), widget()->minimumHeight()}));
    }
    return hint + QSize(frame, frame);
}

void CardsScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry();  // the texts wrap anew, and the cards want another height
    }
}

bool CardsScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();  // a card's text changed its height
    }
    return QScrollArea::eventFilter(watched, event);
}
