/*
 * Pins a widget's width, then measures its layout at that width to pin the height; without a
 * layout only the width is fixed.
 */
#include "ui/components/fit_height.h"

#include <QLayout>

#include <algorithm>

namespace vireth {

void fit_height_to_content(QWidget* widget, int width) {
    widget->setFixedWidth(width);
    widget->ensurePolished();
    QLayout* layout = widget->layout();
    if (!layout) {
        return;
    }
    // Brings the layout up to date before it is measured.
    layout->activate();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalSizeHint().height();
    widget->setFixedHeight(std::max(needed, layout->totalMinimumSize().height()));
}

}  // namespace vireth
