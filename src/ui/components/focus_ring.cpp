#include "ui/components/focus_ring.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include <algorithm>

#include "ui/resources/styles.h"

namespace vireth {

void paint_focus_ring(QPaintDevice* device, const QRectF& outer, double radius, double ring_width) {
    QPainter painter(device);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path: inset by half its width, each ring lies wholly inside.
    const double half = ring_width / 2;
    painter.setPen(QPen(QColor(color_text("white")), ring_width));
    painter.drawRoundedRect(outer.adjusted(half, half, -half, -half), radius, radius);
    const double inner_radius = std::max(radius - ring_width, 0.0);
    painter.setPen(QPen(QColor(color_text("black")), ring_width));
    painter.drawRoundedRect(outer.adjusted(ring_width + half, ring_width + half, -ring_width - half,
                                           -ring_width - half),
                            inner_radius, inner_radius);
}

}  // namespace vireth
