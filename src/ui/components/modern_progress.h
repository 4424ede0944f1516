#pragma once

#include <QProgressBar>
#include <QString>
#include <QtGlobal>

class QFocusEvent;
class QFocusFrame;

// A thin 0..100 bar without text; its owner switches it between busy mode and 0..100.
class ModernProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit ModernProgressBar(QWidget* parent = nullptr);

    // The value changes at once whatever `animate` says.
    void set_value(int value, bool animate = true);
    // Busy mode: the style's moving chunk, or a still striped bar where the system asks for
    // less motion (motion_reduced).
    void set_indeterminate();
    void set_determinate();
    // A failed step's bar: drawn in the error colour where it stopped.
    void set_failed(bool failed);
    bool failed() const { return _failed; }

    // Sets the truncated percentage of current in total (0 when total is 0 or below); a
    // percentage outside the bar's range leaves the value as it was. Never changes the range.
    void update_download_progress(qint64 current, qint64 total);

    // While an install runs the bar takes the focus, named for the step it counts, so that a
    // screen reader says what is happening and how far ("Downloading game client, 30
    // percent"); otherwise it is no stop of the Tab key (a focus it holds stays until given
    // elsewhere). An empty step names it as a whole.
    void follow_step(const QString& step);
    void stop_following();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Sets the "still" property the sheet draws the still busy bar by.
    void _show_busy_still(bool still);

    bool _failed = false;
    // The ring around the bar while it has the focus: the bar itself is too thin to hold one.
    QFocusFrame* _focus_ring = nullptr;
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::ModernProgressBar;
}  // namespace vireth
