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
#include "ui/test_overrides.h"

// The developer's panel that forces installable requirements to count as missing, so that the
// window's phases can be walked through without changing the machine.
//
// One row for each requirement the installer can install, titled as its card. Its choices are
// named after the requirement's key: "vcruntimeAuto" and "vcruntimeForceMissing", likewise for
// "directx" and "game_files"; the button is "closeButton".
class TestOverridesPanel : public GlassCard {
    Q_OBJECT

public:
    explicit TestOverridesPanel(QWidget* parent = nullptr);

    vireth::OverrideMap get_overrides() const;

signals:
    // One of the modes changed; emitted once per change, never at construction.
    void overrides_changed();

protected:
    // Fits the panel to its parent's height, where the parent is shorter than the panel (200 %
    // on a laptop), and centres it over the parent.
    void showEvent(QShowEvent* event) override;

private:
    // The two exclusive choices of one requirement.
    struct OverrideRow {
        vireth::Requirement requirement;
        vireth::OverrideMode mode = vireth::OverrideMode::AUTO;
        QLabel* label = nullptr;
        QRadioButton* auto_button = nullptr;
        QRadioButton* force_missing_button = nullptr;
        QButtonGroup* group = nullptr;
    };

    void _setup_ui();
    OverrideRow _create_override_row(vireth::Requirement requirement);
    QVBoxLayout* _create_override_row_layout(const OverrideRow& row);

    std::vector<OverrideRow> _rows;
    ModernButton* _close_button = nullptr;
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::TestOverridesPanel;
}  // namespace vireth
