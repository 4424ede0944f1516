#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace vireth {

// Where a window of `window_size` stands centred on a screen: the halves rounded toward negative
// infinity, so a screen smaller than the window gives negative offsets.
QPoint centred_position(const QRect& screen_geometry, const QSize& window_size);

// Where the window goes in a screen's free area (the screen less its task bars): its preferred
// size when that fits, else as much of it as the area holds, centred in the area. At 150 % on a
// 1366 x 768 laptop the area is about 910 x 480 of the window's pixels.
QRect placed_in(const QRect& available, const QSize& preferred);

// `window` moved as little as it takes to lie wholly in `available`; a window larger than the
// area keeps its top-left corner (and so its title bar) inside.
QRect kept_inside(const QRect& available, const QRect& window);

}  // namespace vireth
