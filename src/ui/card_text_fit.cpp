#include "ui/card_text_fit.h"

#include <QLayout>
#include <QScrollArea>

namespace vireth {

namespace {

// Marks every layout in `layout`'s tree for recomputing, without laying anything out: a changed
// text otherwise reaches the outer layouts only at the next layout pass.
void invalidate_layout_tree(QLayout* layout) {
    for (int index = 0; QLayoutItem* item = layout->itemAt(index); ++index) {
        item->invalidate();
        if (QLayout* inner = item->layout()) {
            invalidate_layout_tree(inner);
        } else if (QWidget* widget = item->widget()) {
            // A scroll area has no layout of its own; the widget it shows has, and answers its
            // height for a width from there.
            const auto* area = qobject_cast<QScrollArea*>(widget);
            QWidget* holder = area && area->widget() ? area->widget() : widget;
            if (holder->layout()) {
                invalidate_layout_tree(holder->layout());
            }
            widget->updateGeometry();  // its place in this layout remembers its old size
        }
    }
    layout->invalidate();
}

// The height `content` asks for at `width`, as it will be laid out next.
int content_height(QWidget* content, int width) {
    invalidate_layout_tree(content->layout());
    const int height = content->heightForWidth(width);
    return height >= 0 ? height : content->sizeHint().height();
}

}  // namespace

void fit_card_texts(const std::array<CheckCard*, 4>& cards, QWidget* content, int content_width,
                    int room) {
    for (CheckCard* card : cards) {
        card->set_subtitle_line_limit(CheckCard::SUBTITLE_LINES);
    }
    const auto excess = [&] { return content_height(content, content_width) - room; };
    // Each round measures once and takes as many lines as the excess needs; a card at its
    // minimum height gives less than a line, which the next round sees.
    for (int over = excess(); over > 0; over = excess()) {
        std::array<int, 4> lines{};
        for (std::size_t index = 0; index < cards.size(); ++index) {
            lines[index] = cards[index]->subtitle_lines();
        }
        const std::array<int, 4> before = lines;
        for (int freed = 0; freed < over;) {
            std::size_t longest = 0;
            for (std::size_t index = 0; index < lines.size(); ++index) {
                if (lines[index] >= lines[longest]) {
                    longest = index;  // on a tie the lower card gives first
                }
            }
            if (lines[longest] <= 1) {
                break;
            }
            freed += cards[longest]->subtitle_line_height(lines[longest]);
            --lines[longest];
        }
        if (lines == before) {
            // Every text is down to one line and the cards still need more room than there is:
            // they scroll either way, so they keep their texts whole rather than cut.
            for (CheckCard* card : cards) {
                card->set_subtitle_line_limit(CheckCard::SUBTITLE_LINES);
            }
            return;
        }
        for (std::size_t index = 0; index < cards.size(); ++index) {
            if (lines[index] != before[index]) {
                cards[index]->set_subtitle_line_limit(lines[index]);
            }
        }
    }
}

}  // namespace vireth
