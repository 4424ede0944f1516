#pragma once
// An icon shown in a label as a picture: drawn at the pixels of the label's screen (42 for a
// 28-pixel icon at 150 %), and drawn again when the window moves to a screen of another scale.

#include <QIcon>
#include <QLabel>

namespace vireth {

// Shows `icon` in `label` as a `size` x `size` picture at the label's device pixel ratio.
void show_icon(QLabel* label, const QIcon& icon, int size);

}  // namespace vireth
