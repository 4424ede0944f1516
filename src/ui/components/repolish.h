#pragma once
// The style engine matches property selectors only when a widget is polished, so a widget that
// changes a property the sheet selects on must be polished again to change its look.

#include <QStyle>
#include <QWidget>

namespace vireth {

inline void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace vireth
