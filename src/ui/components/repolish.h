#pragma once
// The style engine matches property selectors only when a widget is polished, so a widget that
// changes a property the sheet selects on must be polished again to change its look. Polishing
// alone leaves what a widget measured from the old rule (a label's padding is its frame's width):
// the style change event that setting a sheet sends has it measured anew.

#include <QCoreApplication>
#include <QEvent>
#include <QStyle>
#include <QWidget>

namespace vireth {

inline void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    QEvent style_change(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &style_change);
    widget->update();
}

}  // namespace vireth
