/*
 * Holds the hover flag both as a C++ field and as a text property for style sheet rules; a later
 * change also repolishes, because Qt does not re-evaluate property selectors by itself.
 */
#include "ui/components/glass_card.h"

#include "ui/components/repolish.h"

using namespace vireth;

namespace {

const char* property_text(bool value) {
    return value ? "true" : "false";
}

}  // namespace

GlassCard::GlassCard(bool hoverable, QWidget* parent) : QFrame(parent), _hoverable(hoverable) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Plain);
    setProperty("hoverable", QString::fromLatin1(property_text(hoverable)));
}

void GlassCard::update_hoverable(bool value) {
    _hoverable = value;
    setProperty("hoverable", QString::fromLatin1(property_text(value)));
    repolish(this);
}
