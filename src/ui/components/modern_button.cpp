#include "ui/components/modern_button.h"

#include <stdexcept>

#include "ui/components/repolish.h"

using namespace vireth;

namespace {

bool is_known_variant(const QString& value) {
    return value == QLatin1String("primary") || value == QLatin1String("warning") ||
           value == QLatin1String("secondary") || value == QLatin1String("destructive");
}

}  // namespace

ModernButton::ModernButton(const QString& text, const QString& variant, QWidget* parent)
    : QPushButton(text, parent), _variant(variant) {
    setProperty("variant", _variant);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
}

void ModernButton::update_variant(const QString& value) {
    if (!is_known_variant(value)) {
        throw std::invalid_argument("Invalid variant: " + value.toStdString());
    }
    _variant = value;
    setProperty("variant", _variant);
    repolish(this);
}
