#pragma once

#include <QLabel>

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
#include <QString>

#include "engine/core/check_status.h"
#include "engine/requirements/requirements_public.h"
#include "ui/components/glass_card.h"
#include "ui/components/status_pill.h"

// One row of the requirements list: status icon, title with a subtitle under it, status pill.
// The subtitle's wording is the requirement's (from its table); a card without one shows the
// check's details, or the status.
class CheckCard : public GlassCard {
    Q_OBJECT

public:
    // `icon_name` is kept but not drawn: the icon shown always follows the status.
    // `wording` outlives the card (the requirement table's); nullptr: no wording of its own.
    CheckCard(const QString& icon_name, const QString& title,
              const vireth::CardWording* wording = nullptr, QWidget* parent = nullptr);

    // `pill` replaces the status's word on the pill (its colour stays the status's): "UPDATE"
    // for a client the server has a new version of. Empty: the status's word.
    // `note` follows the subtitle as a sentence of its own ("Download: 312.0 MB").
    void set_status(vireth::CheckStatus status, const QString& details = QString(),
                    const QString& pill = QString(), const QString& note = QString());

    // The subtitle a card with `wording` shows for a status and the check's details.
    static QString subtitle_for(const vireth::CardWording* wording, vireth::CheckStatus status,
                                const QString& details);

    const QString& icon_name() const { return _icon_name; }
    const QString& title_text() const { return _title_text; }
    QLabel* icon_label() const { return _icon_label; }
    QLabel* title_label() const { return _title_label; }
    QLabel* subtitle_label() const { return _subtitle_label; }
    StatusPill* status_pill() const { return _status_pill; }
    // The subtitle in full; the label shows at most SUBTITLE_LINES lines of it, or fewer when
    // the window has less room (set_subtitle_line_limit).
    const QString& subtitle_text() const { return _subtitle_text; }

    static constexpr int SUBTITLE_LINES = 5;

    // Cuts the subtitle after `lines` lines (1 to SUBTITLE_LINES) from now on.
    void set_subtitle_line_limit(int lines);
    // The lines the subtitle takes as shown at the label's width; 1 before it is laid out.
    int subtitle_lines() const;
    // The height the subtitle's `line`-th line adds at the label's width.
    int subtitle_line_height(int line) const;

    // A cut subtitle shows whole after a click on the card, and cut again after the next.
    bool subtitle_expanded() const { return _subtitle_expanded; }

    // The widest a tooltip line may be: the window's content, so that a long text wraps there.
    static constexpr int TOOLTIP_WIDTH = 440;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Space or Enter opens and closes a cut text as a click does; Up and Down go to the card
    // above or below.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle_expanded();
    void show_status_icon(vireth::CheckStatus status);
    // Shows the subtitle, cut with an ellipsis after the line limit at the width the label has
    // on screen; the whole text is then the label's tooltip. A label not yet laid out shows the
    // whole text.
    void fit_subtitle();

    QString _icon_name;
    QString _title_text;
    const vireth::CardWording* _wording;
    QLabel* _icon_label;
    QLabel* _title_label;
    QLabel* _subtitle_label;
    StatusPill* _status_pill;
    QString _subtitle_text;
    int _subtitle_line_limit = SUBTITLE_LINES;
    bool _subtitle_cut = false;
    bool _subtitle_expanded = false;
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::CheckCard;
}  // namespace vireth
