#pragma once

#include <QPushButton>

class QFocusEvent;
class QKeyEvent;
class QPaintEvent;
#include <QString>

// A push button whose colours come from the sheet's rules for its `variant` property:
// "primary", "warning", "secondary" or "destructive".
class ModernButton : public QPushButton {
    Q_OBJECT

public:
    // The variant is taken as given; one outside the four simply matches no colour rule.
    explicit ModernButton(const QString& text, const QString& variant = QStringLiteral("primary"),
                          QWidget* parent = nullptr);

    const QString& variant() const { return _variant; }

    // Throws std::invalid_argument "Invalid variant: {value}" for an unknown variant and
    // then changes nothing.
    void update_variant(const QString& value);

protected:
    // Return and Enter press the focused button as Space does.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString _variant;
    // The ring marks focus a player moved with the keyboard (or the program moved for them),
    // not the focus a mouse click leaves behind.
    bool _ring_wanted = false;
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::ModernButton;
}  // namespace vireth
