#include "ui/screen_centre.h"

namespace vireth {

namespace {

int floor_half(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

QPoint centred_position(const QRect& screen_geometry, const QSize& window_size) {
    return {floor_half(screen_geometry.width() - window_size.width()) + screen_geometry.left(),
            floor_half(screen_geometry.height() - window_size.height()) + screen_geometry.top()};
}

}  // namespace vireth
