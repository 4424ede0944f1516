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
// Its choices are named after their requirement's key: "vcruntimeAuto" and
// "vcruntimeForceMissing", likewise for "directx" and "game_files"; the button is "closeButton".
class TestOverridesPanel : public GlassCard {
    Q_OBJECT

public:
    explicit TestOverridesPanel(QWidget* parent = nullptr);

    vireth::OverrideMap get_overrides() const;

signals:
    // One of the three modes changed; emitted once per change, never at construction.
    void overrides_changed();

private slots:
    void _on_vc_changed(bool auto_checked);
    void _on_dx_changed(bool auto_checked);
    void _on_game_changed(bool auto_checked);

private:
    // The two exclusive choices of one requirement.
    struct OverrideRow {
        QLabel* label = nullptr;
        QRadioButton* auto_button = nullptr;
        QRadioButton* force_missing_button = nullptr;
        QButtonGroup* group = nullptr;
    };

    void _setup_ui();
    OverrideRow _create_override_row(const QString& text, const char* key,
                                     vireth::OverrideMode mode);
    QVBoxLayout* _create_override_row_layout(const OverrideRow& row);
    void _set_mode(vireth::OverrideMode& mode, bool auto_checked);

    vireth::OverrideMode _override_vc = vireth::OverrideMode::AUTO;
    vireth::OverrideMode _override_dx = vireth::OverrideMode::AUTO;
    vireth::OverrideMode _override_game = vireth::OverrideMode::AUTO;
    OverrideRow _vc_row;
    OverrideRow _dx_row;
    OverrideRow _game_row;
    ModernButton* _close_button = nullptr;
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::TestOverridesPanel;
}  // namespace vireth
