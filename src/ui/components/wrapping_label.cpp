/*
 * Answers repeated height questions from a small ring of earlier answers, each stored with the
 * inputs it was computed from. Nothing is ever cleared: after a change the old entries simply stop
 * matching.
 */
#include "ui/components/wrapping_label.h"

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
}

// The height is left out, being the result. An unused slot has width -1, so it matches no real
// width.
bool WrappingLabel::Answer::answers(const Answer& question) const {
    return width == question.width && margin == question.margin && indent == question.indent &&
           frame == question.frame && alignment == question.alignment &&
           margins == question.margins && text == question.text && font == question.font;
}

WrappingLabel::Answer WrappingLabel::_question_for(int width) const {
    Answer question;
    question.width = width;
    question.text = text();
    question.font = font();
    question.margins = contentsMargins();
    question.margin = margin();
    question.indent = indent();
    question.frame = frameWidth();
    question.alignment = alignment();
    return question;
}

int WrappingLabel::heightForWidth(int width) const {
    if (!wordWrap() || !pixmap().isNull()) {
        return QLabel::heightForWidth(width);
    }
    Answer question = _question_for(width);
    for (const Answer& answer : _answers) {
        if (answer.answers(question)) {
            return answer.height;
        }
    }
    question.height = QLabel::heightForWidth(width);
    _answers[static_cast<std::size_t>(_next_answer)] = question;
    // Slots fill in the order 0, 1, 2, 3, and the fifth new question overwrites slot 0, the
    // oldest.
    _next_answer = (_next_answer + 1) % REMEMBERED_WIDTHS;
    return question.height;
}
