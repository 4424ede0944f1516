#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

#include <array>

// A word-wrapping label that remembers the heights it gave for the last few widths. While a
// window is built and shown, its layouts ask the same label for the same widths many times over,
// and each plain QLabel answer lays the whole text out anew (with Inter's OpenType shaping, the
// larger part of the time to the first frame). Any change that could alter the answer (text,
// font, margins, indent, alignment, frame) makes a new one.
class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

private:
    struct Answer {
        int width = -1;
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        int frame = 0;
        Qt::Alignment alignment;
        int height = 0;

        bool answers(const Answer& question) const;
    };
    Answer _question_for(int width) const;

    static constexpr int REMEMBERED_WIDTHS = 4;
    mutable std::array<Answer, REMEMBERED_WIDTHS> _answers;
    mutable int _next_answer = 0;
};
