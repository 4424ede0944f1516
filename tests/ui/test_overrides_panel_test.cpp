#include "ui/components/test_overrides_panel.h"

#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vireth {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(TestOverridesPanel, StartsWithEveryRowOnAuto) {
    TestOverridesPanel panel;
    EXPECT_EQ(panel.size(), QSize(400, 350));
    EXPECT_EQ(panel.property("hoverable").toString(), "false");
    EXPECT_THAT(panel.get_overrides(), ElementsAre(Pair("vcruntime", OverrideMode::AUTO),
                                                   Pair("directx", OverrideMode::AUTO),
                                                   Pair("game_files", OverrideMode::AUTO)));
    for (const auto* row : {&panel.vc_row, &panel.dx_row, &panel.game_row}) {
        EXPECT_TRUE(row->auto_button->isChecked());
        EXPECT_FALSE(row->force_missing_button->isChecked());
        EXPECT_EQ(row->auto_button->text(), "Auto (real status)");
        EXPECT_EQ(row->force_missing_button->text(), "Force Missing");
    }
    EXPECT_EQ(panel.vc_row.label->text(), "VC++ 2015-2022 Redistributable");
    EXPECT_EQ(panel.dx_row.label->text(), "DirectX 9 Runtime");
    EXPECT_EQ(panel.game_row.label->text(), "Game Files (main.exe)");
}

TEST(TestOverridesPanel, EachChangeSetsItsRowsModeAndSignalsOnce) {
    TestOverridesPanel panel;
    QSignalSpy changes(&panel, &TestOverridesPanel::overrides_changed);

    panel.vc_row.force_missing_button->click();
    EXPECT_EQ(changes.count(), 1);
    panel.dx_row.force_missing_button->click();
    EXPECT_EQ(changes.count(), 2);
    panel.dx_row.force_missing_button->click();  // already chosen: no change
    EXPECT_EQ(changes.count(), 2);
    // The rows are independent: forcing DirectX left VC++ forced.
    EXPECT_TRUE(panel.vc_row.force_missing_button->isChecked());
    EXPECT_TRUE(panel.dx_row.force_missing_button->isChecked());
    EXPECT_THAT(panel.get_overrides(), ElementsAre(Pair("vcruntime", OverrideMode::FORCE_MISSING),
                                                   Pair("directx", OverrideMode::FORCE_MISSING),
                                                   Pair("game_files", OverrideMode::AUTO)));

    panel.vc_row.auto_button->click();
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(panel.override_vc, OverrideMode::AUTO);
    EXPECT_EQ(panel.override_dx, OverrideMode::FORCE_MISSING);
}

TEST(TestOverridesPanel, CloseOnlyHidesIt) {
    TestOverridesPanel panel;
    panel.show();
    panel.game_row.force_missing_button->click();
    panel.close_button->click();
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(panel.override_game, OverrideMode::FORCE_MISSING);
}

}  // namespace
}  // namespace vireth
