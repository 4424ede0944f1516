#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace vireth {

// Where a window of `window_size` stands centred on a screen: the halves rounded toward negative
// infinity, so a screen smaller than the window gives negative offsets.
QPoint centred_position(const QRect& screen_geometry, const QSize& window_size);

}  // namespace vireth
