/*
 * Computes window positions on a screen from plain rectangles: centring, shrinking to fit and
 * pulling back inside.
 */
#include "ui/screen_centre.h"

#include <algorithm>

namespace vireth {

namespace {

// Rounds down for negatives too: -5 gives -3, where plain division gives -2.
int floor_half(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

QPoint centred_position(const QRect& screen_geometry, const QSize& window_size) {
    return {floor_half(screen_geometry.width() - window_size.width()) + screen_geometry.left(),
            floor_half(screen_geometry.height() - window_size.height()) + screen_geometry.top()};
}

QRect placed_in(const QRect& available, const QSize& preferred) {
    const QSize size = preferred.boundedTo(available.size());
    return {centred_position(available, size), size};
}

QRect kept_inside(const QRect& available, const QRect& window) {
    QRect kept = window;
    kept.moveRight(std::min(kept.right(), available.right()));
    kept.moveBottom(std::min(kept.bottom(), available.bottom()));
    // Left and top come last so they win for an oversized window: its top left corner stays
    // visible and the excess runs off right and bottom.
    kept.moveLeft(std::max(kept.left(), available.left()));
    kept.moveTop(std::max(kept.top(), available.top()));
    return kept;
}

}  // namespace vireth
