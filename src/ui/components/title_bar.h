#pragma once

#include <QWidget>

// The frameless window's own title bar, 40 pixels tall: "Vireth Installer" on the left, and on
// the right the developer button (only when the test overrides are enabled) and the close
// button "✕". It passes their clicks on; dragging the window is the window's business.
class TitleBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int HEIGHT = 40;

    explicit TitleBar(bool with_developer_button, QWidget* parent = nullptr);

signals:
    void close_requested();
    void developer_requested();
};

// Global like the other components, for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::TitleBar;
}  // namespace vireth
