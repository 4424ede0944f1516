#pragma once

#include <array>

#include <QWidget>

#include "ui/components/check_card.h"

namespace vireth {

// Gives the cards' texts as many lines as `content` has room for within `room` pixels at
// `content_width`: while the content is taller, the card whose text takes the most lines gives
// one up (on a tie the lower card gives first). The whole text stays in each card's tooltip.
// When even one line each leaves the content too tall, the cards scroll with their texts whole.
// Everything else in the content keeps its size, so buttons below the cards are never squeezed.
// The cards must be laid out (shown, with their widths).
void fit_card_texts(const std::array<CheckCard*, 4>& cards, QWidget* content, int content_width,
                    int room);

}  // namespace vireth
