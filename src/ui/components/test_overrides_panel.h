#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/components/glass_card.h"
#include "ui/components/modern_button.h"

namespace vireth {

// How the window treats one installable requirement while developer overrides are active.
enum class OverrideMode {
    AUTO = 0,           // the real check result
    FORCE_MISSING = 1,  // missing whenever the real status is OK
};

// Check key -> mode, in the order vcruntime, directx, game_files.
using OverrideMap = std::vector<std::pair<std::string, OverrideMode>>;

}  // namespace vireth

// The developer's panel that forces installable requirements to count as missing, so that the
// window's phases can be walked through without changing the machine.
class TestOverridesPanel : public GlassCard {
    Q_OBJECT

public:
    // The two exclusive choices of one requirement.
    struct OverrideRow {
        QLabel* label = nullptr;
        QRadioButton* auto_button = nullptr;
        QRadioButton* force_missing_button = nullptr;
        QButtonGroup* group = nullptr;
    };

    explicit TestOverridesPanel(QWidget* parent = nullptr);

    vireth::OverrideMap get_overrides() const;

    vireth::OverrideMode override_vc = vireth::OverrideMode::AUTO;
    vireth::OverrideMode override_dx = vireth::OverrideMode::AUTO;
    vireth::OverrideMode override_game = vireth::OverrideMode::AUTO;

    OverrideRow vc_row;
    OverrideRow dx_row;
    OverrideRow game_row;
    ModernButton* close_button = nullptr;

signals:
    // One of the three modes changed; emitted once per change, never at construction.
    void overrides_changed();

private slots:
    void _on_vc_changed(bool auto_checked);
    void _on_dx_changed(bool auto_checked);
    void _on_game_changed(bool auto_checked);

private:
    void _setup_ui();
    OverrideRow _create_override_row(const QString& text, vireth::OverrideMode mode);
    QVBoxLayout* _create_override_row_layout(const OverrideRow& row);
    void _set_mode(vireth::OverrideMode& mode, bool auto_checked);
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::TestOverridesPanel;
}  // namespace vireth
