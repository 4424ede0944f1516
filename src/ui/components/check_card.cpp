#include "ui/components/check_card.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRectF>
#include <QSizePolicy>
#include <QStringList>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "ui/components/accessible_roles.h"
#include "ui/components/focus_ring.h"
#include "ui/components/icon_label.h"
#include "ui/components/repolish.h"
#include "ui/components/wrapping_label.h"
#include "ui/icon_loader.h"
#include "ui/resources/styles.h"

using namespace vireth;

namespace {

constexpr int ICON_SIZE = 28;

QString display_text(CheckStatus status) {
    const std::string_view display = display_value(status);
    return QString::fromUtf8(display.data(), static_cast<qsizetype>(display.size()));
}

QString details_or(const QString& details, const QString& fallback) {
    return details.isEmpty() ? fallback : details;
}

// The text cut with an ellipsis so that, wrapped at `width` as a word-wrapping label wraps it,
// it takes at most `max_lines` lines; unchanged when it fits.
// `text` with line breaks put between words so that no line is wider than `width` (a word
// wider than that keeps a line of its own): a plain tooltip is one line however long.
QString wrapped_to_width(const QString& text, const QFont& font, int width) {
    const QFontMetrics metrics(font);
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty()) {
        lines.push_back(line);
    }
    return lines.join(QLatin1Char('\n'));
}

int wrapped_height(const QString& text, const QFontMetrics& metrics, int width) {
    return metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
}

// The height of `lines` lines of text.
int lines_height(int lines, const QFontMetrics& metrics, int width) {
    return wrapped_height(QStringList(lines, QStringLiteral("x")).join('\n'), metrics, width);
}

QString elided_to_lines(const QString& text, const QFont& font, int width, int max_lines) {
    const QFontMetrics metrics(font);
    const auto height_of = [&](const QString& candidate) {
        return wrapped_height(candidate, metrics, width);
    };
    const int limit = lines_height(max_lines, metrics, width);
    if (height_of(text) <= limit) {
        return text;
    }
    const QString ellipsis = QString(QChar(0x2026));
    qsizetype fits = 0;  // the longest beginning that fits with the ellipsis
    for (qsizetype low = 1, high = text.size(); low <= high;) {
        const qsizetype middle = (low + high) / 2;
        if (height_of(text.left(middle).trimmed() + ellipsis) <= limit) {
            fits = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return text.left(fits).trimmed() + ellipsis;
}

// The width a word-wrapping label lays its text out in: a label whose sheet gives it a frame
// indents its text by the width of an "x" unless told otherwise.
int text_width_of(const QLabel* label) {
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0) {
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) - 2 * label->margin();
    }
    return label->contentsRect().width() - 2 * label->margin() - std::max(indent, 0);
}

}  // namespace

CheckCard::CheckCard(const QString& icon_name, const QString& title, const CardWording* wording,
                     QWidget* parent)
    : GlassCard(true, parent),
      _icon_name(icon_name),
      _title_text(title),
      _wording(wording),
      _icon_label(new QLabel(this)),
      _title_label(new QLabel(title, this)),
      _subtitle_label(new WrappingLabel(QStringLiteral("Checking..."), this)),
      _status_pill(new StatusPill(this)),
      _subtitle_text(QStringLiteral("Checking...")) {
    // The sheet pads the card by 4 pixels on every side; the layout adds the rest of the
    // intended 10 × 8 inset, and a card is as tall as its text needs.
    setMinimumHeight(64);
    // One item for screen readers and one stop of the Tab key: its name and description say
    // all that its icon and labels show. A click opens a cut text without taking the focus.
    present_as(this, QAccessible::ListItem, AccessibleChildren::NONE);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(_title_text);
    setAccessibleDescription(_subtitle_text);
    _icon_label->setObjectName("iconLabel");
    _title_label->setObjectName("titleLabel");
    _subtitle_label->setObjectName("subtitleLabel");
    _status_pill->setObjectName("statusPill");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(12);

    _icon_label->setFixedSize(ICON_SIZE, ICON_SIZE);
    show_status_icon(CheckStatus::WAITING);
    row->addWidget(_icon_label, 0, Qt::AlignTop);

    auto* text_column = new QVBoxLayout;
    text_column->setContentsMargins(0, 0, 0, 0);
    text_column->setSpacing(2);

    QFont title_font = _title_label->font();
    title_font.setPointSize(13);
    title_font.setWeight(QFont::DemiBold);
    _title_label->setFont(title_font);
    text_column->addWidget(_title_label);

    QFont subtitle_font = _subtitle_label->font();
    subtitle_font.setPointSize(11);
    _subtitle_label->setFont(subtitle_font);
    // A label with a sheet-made frame indents its text by half an "x" when painting it but
    // reserves a whole "x" when sizing it, so wrapped text would claim a line it does not use;
    // without the indent both agree, and the text starts the row's 12 pixels from the icon.
    _title_label->setIndent(0);
    _subtitle_label->setIndent(0);
    _subtitle_label->installEventFilter(this);
    _subtitle_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    text_column->addWidget(_subtitle_label);

    row->addLayout(text_column, 1);
    row->addWidget(_status_pill, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void CheckCard::set_status(CheckStatus status, const QString& details, const QString& pill,
                           const QString& note) {
    show_status_icon(status);
    _status_pill->set_status(status, true);
    if (!pill.isEmpty()) {
        _status_pill->setText(pill);
    }
    _subtitle_text = subtitle_for(_wording, status, details);
    if (!note.isEmpty()) {
        _subtitle_text += QStringLiteral(". ") + note;
    }
    _subtitle_expanded = false;
    // A screen reader reads the card as one item: its title, then its status and whole text.
    const QString said_status =
        pill.isEmpty() ? display_text(status) : pill.left(1) + pill.mid(1).toLower();
    set_accessible_description_if_new(this, said_status + QStringLiteral(". ") + _subtitle_text);
    fit_subtitle();
}

void CheckCard::mouseReleaseEvent(QMouseEvent* event) {
    GlassCard::mouseReleaseEvent(event);
    toggle_expanded();
}

void CheckCard::toggle_expanded() {
    if (_subtitle_cut || _subtitle_expanded) {
        _subtitle_expanded = !_subtitle_expanded;
        fit_subtitle();
    }
}

void CheckCard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            toggle_expanded();
            event->accept();
            return;
        // The cards are a list: the arrow keys walk it as the Tab key does.
        case Qt::Key_Down:
            focusNextPrevChild(true);
            event->accept();
            return;
        case Qt::Key_Up:
            focusNextPrevChild(false);
            event->accept();
            return;
        default:
            GlassCard::keyPressEvent(event);
    }
}

void CheckCard::focusInEvent(QFocusEvent* event) {
    GlassCard::focusInEvent(event);
    update();
}

void CheckCard::focusOutEvent(QFocusEvent* event) {
    GlassCard::focusOutEvent(event);
    update();
}

void CheckCard::paintEvent(QPaintEvent* event) {
    GlassCard::paintEvent(event);
    if (hasFocus()) {
        paint_focus_ring(this, QRectF(rect()), RADIUS.at("md"));
    }
}

bool CheckCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _subtitle_label && event->type() == QEvent::Resize) {
        fit_subtitle();
    }
    return GlassCard::eventFilter(watched, event);
}

void CheckCard::set_subtitle_line_limit(int lines) {
    _subtitle_line_limit = std::clamp(lines, 1, SUBTITLE_LINES);
    fit_subtitle();
}

int CheckCard::subtitle_lines() const {
    const int width = text_width_of(_subtitle_label);
    if (!_subtitle_label->isVisible() || width <= 0) {
        return 1;
    }
    const QFontMetrics metrics(_subtitle_label->font());
    const int height = wrapped_height(_subtitle_label->text(), metrics, width);
    int lines = 1;
    while (lines < SUBTITLE_LINES && lines_height(lines, metrics, width) < height) {
        ++lines;
    }
    return lines;
}

int CheckCard::subtitle_line_height(int line) const {
    const QFontMetrics metrics(_subtitle_label->font());
    const int width = std::max(text_width_of(_subtitle_label), 1);
    return line <= 1 ? lines_height(1, metrics, width)
                     : lines_height(line, metrics, width) - lines_height(line - 1, metrics, width);
}

void CheckCard::fit_subtitle() {
    const int width = text_width_of(_subtitle_label);
    const bool laid_out = _subtitle_label->isVisible() && width > 0;
    const QString cut = laid_out ? elided_to_lines(_subtitle_text, _subtitle_label->font(), width,
                                                   _subtitle_line_limit)
                                 : _subtitle_text;
    _subtitle_cut = cut != _subtitle_text;
    _subtitle_label->setText(_subtitle_expanded ? _subtitle_text : cut);
    _subtitle_label->setToolTip(
        _subtitle_cut && !_subtitle_expanded
            ? wrapped_to_width(_subtitle_text, QToolTip::font(), TOOLTIP_WIDTH)
            : QString());
    setCursor(_subtitle_cut || _subtitle_expanded ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString CheckCard::subtitle_for(const CardWording* wording, CheckStatus status,
                                const QString& details) {
    if (!wording) {
        return details_or(details, display_text(status));
    }
    switch (status) {
        case CheckStatus::OK:
            return wording->ok
                       ? QString::fromUtf8(wording->ok)
                       : details_or(details, QString::fromUtf8(wording->ok_without_details));
        case CheckStatus::MISSING:
            for (const char* marker : wording->missing_details_markers) {
                if (marker && details.contains(QLatin1String(marker), Qt::CaseSensitive)) {
                    return details;
                }
            }
            return QString::fromUtf8(wording->missing);
        case CheckStatus::ERROR:
            if (wording->error_shows_details && !details.isEmpty()) {
                return details;
            }
            break;
        case CheckStatus::WAITING:
            break;
    }
    return QString::fromUtf8(wording->error);
}

void CheckCard::show_status_icon(CheckStatus status) {
    const StatusIcon icon = status_icon_for(status);
    try {
        const QIcon loaded = load_icon(icon.name, ICON_SIZE, icon.color);
        show_icon(_icon_label, loaded, ICON_SIZE);
    } catch (const std::exception&) {
        // A missing icon file must not stop the card from showing its result: a dot in the
        // status's colour stands in for it.
        _icon_label->setText(QStringLiteral("\u25CF"));
        _icon_label->setProperty("fallback", QLatin1String(status_key(status)));
        repolish(_icon_label);
    }
}
