#pragma once

#include <QWidget>

namespace vireth {

// Fixes the widget's width and gives it the height its layout needs at that width, with the
// style sheets in force applied first: paddings and fonts from a sheet change what fits, and
// wrapped text needs more lines in a narrower box.
void fit_height_to_content(QWidget* widget, int width);

}  // namespace vireth
