#pragma once

#include <QScrollArea>

// Holds the requirement cards: as tall as the cards when the window has the room, and scrolling
// them when a small screen (or a large scaling) leaves less, so that the buttons and the status
// line below always stay in view.
class CardsScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit CardsScrollArea(QWidget* parent = nullptr);

    // The cards' own height at the area's width, their wrapped texts included. Qt's scroll area
    // asks for at most 24 lines of text and knows nothing of wrapping, which would give the
    // cards a scroll bar even where the window has room for all of them.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace vireth {
using ::CardsScrollArea;
}  // namespace vireth
