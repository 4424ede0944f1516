#pragma once

class QPaintDevice;
class QRectF;

namespace vireth {

// Two rings, light outside and black inside, 21:1 against each other: whatever the control's
// fill and whatever it stands on, one of them stands out by at least 3:1. `ring_width` is
// each ring's, `radius` the outer corner's.
void paint_focus_ring(QPaintDevice* device, const QRectF& outer, double radius,
                      double ring_width = 2);

}  // namespace vireth
