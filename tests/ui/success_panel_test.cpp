/*
 * Builds the success panel by itself, with no window around it, and checks its fixed texts and
 * sizes, its two button signals, its fade-in and its failure when an icon cannot be found. Each
 * test constructs a fresh panel, so no panel state passes between them. The fade is followed by
 * running the event loop until the opacity effect reaches its end value.
 */
#include "ui/components/success_panel.h"

#include <QGraphicsOpacityEffect>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/widget_testing.h"
#include "ui/icon_loader.h"
#include "without_resources.h"

namespace vireth {
namespace {

using test_support::process_events_until;
using ::testing::MatchesRegex;

TEST(SuccessPanel, ShowsTheReadyScreen) {
    SuccessPanel panel;
    EXPECT_EQ(panel.property("hoverable").toString(), "false");
    EXPECT_EQ(panel.title_label()->text(), "Setup Complete");
    EXPECT_EQ(panel.title_label()->font().pointSize(), 24);
    EXPECT_TRUE(panel.title_label()->font().bold());
    EXPECT_EQ(panel.subtitle_label()->text(), "Your Vireth client is ready to play!");
    EXPECT_EQ(panel.icon_label()->size(), QSize(80, 80));
    EXPECT_EQ(panel.icon_label()->pixmap().size(), QSize(80, 80));

    EXPECT_EQ(panel.launch_button()->text(), "Launch Game");
    EXPECT_EQ(panel.launch_button()->variant(), "primary");
    EXPECT_EQ(panel.close_button()->text(), "Close Installer");
    EXPECT_EQ(panel.close_button()->variant(), "secondary");
    for (ModernButton* button : {panel.launch_button(), panel.close_button()}) {
        EXPECT_EQ(button->minimumSize(), QSize(160, 48));
        // The list must hold exactly this one size, so an icon carrying a second pixmap would fail
        // too.
        EXPECT_EQ(button->icon().availableSizes(), QList<QSize>{QSize(20, 20)});
    }
}

TEST(SuccessPanel, EachButtonEmitsItsOwnSignalOnce) {
    SuccessPanel panel;
    int launches = 0;
    int closes = 0;
    QObject::connect(&panel, &SuccessPanel::launch_clicked, [&] { ++launches; });
    QObject::connect(&panel, &SuccessPanel::close_clicked, [&] { ++closes; });
    panel.launch_button()->click();
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(closes, 0);
    panel.close_button()->click();
    // Checking both counters after each click also catches a button wired to both signals.
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(closes, 1);
}

TEST(SuccessPanel, ShowAnimatedFadesInFromTransparentEachTime) {
    SuccessPanel panel;
    panel.show_animated();
    EXPECT_TRUE(panel.isVisible());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(panel.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // Read before the test runs the event loop, so show_animated itself must have set the start
    // value.
    EXPECT_EQ(effect->opacity(), 0.0);
    EXPECT_TRUE(process_events_until([&] { return effect->opacity() == 1.0; }));

    panel.show_animated();
    // The effect must be reused: setGraphicsEffect deletes the one it replaces, which would leave
    // this pointer dangling.
    EXPECT_EQ(panel.graphicsEffect(), effect);
    EXPECT_EQ(effect->opacity(), 0.0);
    EXPECT_TRUE(process_events_until([&] { return effect->opacity() == 1.0; }));
}

TEST(SuccessPanel, MissingIconFailsConstruction) {
    // Declared before the panel, so the resources are gone while it is constructed.
    test_support::WithoutCompiledResources without_resources;
    try {
        SuccessPanel panel;
        FAIL() << "no failure";
    } catch (const IconNotFoundError& failure) {
        EXPECT_THAT(failure.what(), MatchesRegex("Icon not found: .*assets/icons/[a-z_]+\\.svg"));
    }
}

}  // namespace
}  // namespace vireth
