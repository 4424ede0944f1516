/*
 * Drives the overrides panel without the installer window: radio buttons are clicked by object
 * name, and the result is read back through get_overrides and the overrides_changed signal. The
 * tests cover the initial state, the independence of the rows, one signal for each real change,
 * and the choices surviving a close. What the overrides do to check results is tested with the
 * window, not here.
 */
#include "ui/components/test_overrides_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/window_driver.h"

namespace vireth {
namespace {

using test_support::child;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Pair;

// The object name is the row's key followed by the choice, such as "vcruntime" + "ForceMissing".
QRadioButton* choice(const TestOverridesPanel& panel, const std::string& name) {
    return child<QRadioButton>(panel, name.c_str());
}

TEST(TestOverridesPanel, StartsWithEveryRowOnAuto) {
    TestOverridesPanel panel;
    EXPECT_EQ(panel.width(), 400);
    EXPECT_EQ(panel.property("hoverable").toString(), "false");
    // ElementsAre fixes the order and the number of entries as well, so the architecture must not
    // appear among the overrides.
    EXPECT_THAT(panel.get_overrides(),
                ElementsAre(Pair(Requirement::VC_RUNTIME, OverrideMode::AUTO),
                            Pair(Requirement::DIRECTX, OverrideMode::AUTO),
                            Pair(Requirement::GAME_FILES, OverrideMode::AUTO)));
    for (const std::string key : {"vcruntime", "directx", "game_files"}) {
        EXPECT_TRUE(choice(panel, key + "Auto")->isChecked());
        EXPECT_FALSE(choice(panel, key + "ForceMissing")->isChecked());
        EXPECT_EQ(choice(panel, key + "Auto")->text(), "Auto (real status)");
        EXPECT_EQ(choice(panel, key + "ForceMissing")->text(), "Force Missing");
    }
    // The titles are looked up among the texts of all labels, so the test depends on neither their
    // object names nor their order.
    QStringList labels;
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        labels << label->text();
    }
    for (const char* title :
         {"VC++ 2015-2022 Redistributable", "DirectX 9 Runtime", "Game Files (main.exe)"}) {
        EXPECT_TRUE(labels.contains(title)) << title;
    }
}

TEST(TestOverridesPanel, EachChangeSetsItsRowsModeAndSignalsOnce) {
    TestOverridesPanel panel;
    QSignalSpy changes(&panel, &TestOverridesPanel::overrides_changed);

    choice(panel, "vcruntimeForceMissing")->click();
    // Choosing one radio button unchecks its partner, which makes two toggles; a panel that
    // signalled on both would give 2 here.
    EXPECT_EQ(changes.count(), 1);
    choice(panel, "directxForceMissing")->click();
    EXPECT_EQ(changes.count(), 2);
    choice(panel, "directxForceMissing")->click();  // already chosen: no change
    EXPECT_EQ(changes.count(), 2);
    // The rows are independent: forcing DirectX left VC++ forced.
    EXPECT_TRUE(choice(panel, "vcruntimeForceMissing")->isChecked());
    EXPECT_TRUE(choice(panel, "directxForceMissing")->isChecked());
    EXPECT_THAT(panel.get_overrides(),
                ElementsAre(Pair(Requirement::VC_RUNTIME, OverrideMode::FORCE_MISSING),
                            Pair(Requirement::DIRECTX, OverrideMode::FORCE_MISSING),
                            Pair(Requirement::GAME_FILES, OverrideMode::AUTO)));

    // Going back to auto counts as a change like any other, and must leave the forced DirectX row
    // as it is.
    choice(panel, "vcruntimeAuto")->click();
    EXPECT_EQ(changes.count(), 3);
    EXPECT_THAT(panel.get_overrides(),
                ElementsAre(Pair(Requirement::VC_RUNTIME, OverrideMode::AUTO),
                            Pair(Requirement::DIRECTX, OverrideMode::FORCE_MISSING),
                            Pair(Requirement::GAME_FILES, OverrideMode::AUTO)));
}

TEST(TestOverridesPanel, CloseOnlyHidesIt) {
    TestOverridesPanel panel;
    panel.show();
    choice(panel, "game_filesForceMissing")->click();
    child<QPushButton>(panel, "closeButton")->click();
    EXPECT_TRUE(panel.isHidden());
    // The hidden panel still exists and answers with the choice made before it closed.
    EXPECT_THAT(panel.get_overrides(),
                Contains(Pair(Requirement::GAME_FILES, OverrideMode::FORCE_MISSING)));
}

}  // namespace
}  // namespace vireth
