/*
 * Checks the small styled widgets by building them, changing their state and comparing rendered
 * pixels, palette colours and dynamic properties with fixed expectations. Tests of colour put the
 * widget under a window that carries the application sheet, while tests of plain behaviour build
 * it alone. Parameter tables hold the expected look or value of each variant, status or progress
 * report. Checks of keys and fades run the event loop until a condition holds; the colour checks
 * read the result straight after the change.
 */
#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "motion_setting.h"
#include "support/widget_testing.h"
#include "ui/components/glass_card.h"
#include "ui/components/modern_button.h"
#include "ui/components/modern_progress.h"
#include "ui/components/status_pill.h"
#include "ui/resources/styles.h"

namespace vireth {
namespace {

using test_support::process_events_until;
using test_support::render_widget;

// A parent carrying the application sheet, as the main window does.
class Styled : public ::testing::Test {
protected:
    // The sheet reaches a widget only through its parent, so a test that expects sheet colours
    // must create its widget as a child of this window.
    Styled() { _window.setStyleSheet(get_stylesheet()); }

    // Reads what was painted rather than the palette, so the point has to avoid text, borders and
    // rounded corners.
    QColor background_of(QWidget* widget, QPoint point) {
        return render_widget(widget).pixelColor(point);
    }

    // Owns the widgets that tests create with new; they are deleted with it when the fixture goes.
    QWidget _window;
};

TEST(GlassCard, WritesItsHoverFlagAsText) {
    GlassCard plain;
    EXPECT_EQ(plain.property("hoverable").toString(), "false");
    EXPECT_EQ(plain.frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(plain.frameShadow(), QFrame::Plain);
    GlassCard hoverable(true);
    EXPECT_EQ(hoverable.property("hoverable").toString(), "true");
    hoverable.update_hoverable(false);
    EXPECT_FALSE(hoverable.hoverable());
    EXPECT_EQ(hoverable.property("hoverable").toString(), "false");
}

// One row of the colour table: a variant in one enabled state, with the fill and text colour
// expected there.
struct ButtonLook {
    const char* variant;
    bool enabled;
    QColor background;
    QColor text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type; a failing row then prints as, for example, "primary disabled".
void PrintTo(const ButtonLook& value, std::ostream* out) {
    *out << value.variant << (value.enabled ? " enabled" : " disabled");
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the one from Styled.
class ButtonColours : public Styled, public ::testing::WithParamInterface<ButtonLook> {};

TEST_P(ButtonColours, ComeFromTheVariantRules) {
    auto* button =
        new ModernButton(QStringLiteral("Go"), QString::fromLatin1(GetParam().variant), &_window);
    button->setEnabled(GetParam().enabled);
    // The button has not been shown, and a sheet reaches the palette only when the widget is
    // polished.
    button->ensurePolished();
    // Six pixels from the left at half height lies on the fill, beside the short centred label.
    EXPECT_EQ(background_of(button, {6, button->sizeHint().height() / 2}), GetParam().background);
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), GetParam().text);
}

// Enabled secondary and three of the disabled variants share the fill #3f3f46, so only the text
// colour tells those rows apart. Disabled secondary has a darker fill of its own.
INSTANTIATE_TEST_SUITE_P(
    Variants, ButtonColours,
    ::testing::Values(ButtonLook{"primary", true, QColor("#4f46e5"), QColor("#ffffff")},
                      ButtonLook{"warning", true, QColor("#f59e0b"), QColor("#000000")},
                      ButtonLook{"secondary", true, QColor("#3f3f46"), QColor("#ffffff")},
                      ButtonLook{"destructive", true, QColor("#dc2626"), QColor("#ffffff")},
                      ButtonLook{"primary", false, QColor("#3f3f46"), QColor("#71717a")},
                      ButtonLook{"warning", false, QColor("#3f3f46"), QColor("#71717a")},
                      ButtonLook{"secondary", false, QColor("#27272a"), QColor("#52525b")},
                      ButtonLook{"destructive", false, QColor("#3f3f46"), QColor("#71717a")}));

// The constructor takes an unknown name and keeps it, unlike update_variant, which throws for one.
TEST_F(Styled, ButtonWithUnknownVariantIsAcceptedAndGetsNoVariantColour) {
    auto* button = new ModernButton(QStringLiteral("Go"), QStringLiteral("fancy"), &_window);
    EXPECT_EQ(button->variant(), "fancy");
    EXPECT_EQ(button->property("variant").toString(), "fancy");
    const QColor background = background_of(button, {6, button->sizeHint().height() / 2});
    for (const char* variant_colour : {"#4f46e5", "#f59e0b", "#3f3f46", "#dc2626"}) {
        EXPECT_NE(background, QColor(variant_colour));
    }
}

TEST_F(Styled, UpdateVariantSwitchesTheLookAtOnce) {
    auto* button = new ModernButton(QStringLiteral("Go"), QStringLiteral("warning"), &_window);
    const QPoint inside(6, button->sizeHint().height() / 2);
    EXPECT_EQ(background_of(button, inside), QColor("#f59e0b"));
    // No events are processed before the next rendering, so the call itself has to refresh the
    // style: Qt does not apply property selectors again merely because a property changed.
    button->update_variant(QStringLiteral("primary"));
    EXPECT_EQ(button->property("variant").toString(), "primary");
    EXPECT_EQ(background_of(button, inside), QColor("#4f46e5"));
}

// Every key that presses a focused button (the keypad's Enter, which carries the keypad
// modifier, among them), and keys that must not.
TEST(ModernButton, ReturnEnterAndSpacePressItOtherKeysDoNot) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    } cases[] = {{Qt::Key_Return, Qt::NoModifier, 1},      {Qt::Key_Enter, Qt::NoModifier, 1},
                 {Qt::Key_Enter, Qt::KeypadModifier, 1},   {Qt::Key_Space, Qt::NoModifier, 1},
                 {Qt::Key_Return, Qt::ControlModifier, 0}, {Qt::Key_Escape, Qt::NoModifier, 0},
                 {Qt::Key_A, Qt::NoModifier, 0},           {Qt::Key_Tab, Qt::NoModifier, 0}};
    for (const auto& keyboard : cases) {
        // A new button and spy for each key keep the counts independent.
        ModernButton button(QStringLiteral("Go"));
        QSignalSpy clicks(&button, &QPushButton::clicked);
        button.show();
        button.setFocus();
        QTest::keyClick(&button, keyboard.key, keyboard.modifiers);
        // For keys expected to give no click this is true at once. The fixed wait after it gives
        // an unwanted click, or a second one, time to arrive before the exact count is compared.
        EXPECT_TRUE(process_events_until([&] { return clicks.count() >= keyboard.clicks; }, 1000));
        QTest::qWait(50);
        EXPECT_EQ(clicks.count(), keyboard.clicks) << QTest::toString(keyboard.key);
    }
}

// Weighs the linear channels by how bright the eye sees them. The weights add up to 1, so black
// gives 0 and white gives 1.
double relative_luminance(const QColor& color) {
    // Turns an sRGB channel from 0 to 1 into linear light, with a straight segment near black and
    // a power curve above it.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// Taking the larger luminance first makes the order of the arguments irrelevant. The result runs
// from 1 for equal colours to 21 for black on white: 1.05 / 0.05.
double contrast_of(const QColor& first, const QColor& second) {
    const double lighter = std::max(relative_luminance(first), relative_luminance(second));
    const double darker = std::min(relative_luminance(first), relative_luminance(second));
    return (lighter + 0.05) / (darker + 0.05);
}

class FocusRing : public Styled, public ::testing::WithParamInterface<const char*> {};

// Focus moved by the keyboard draws a ring whose pixels change by at least 3:1 from the
// unfocused button on every variant's fill; focus left by a mouse click draws none.
TEST_P(FocusRing, MarksKeyboardFocusAtLeastThreeToOneAndNotAMouseClick) {
    auto* button =
        new ModernButton(QStringLiteral("Go"), QString::fromLatin1(GetParam()), &_window);
    // The second button holds the focus while the first is drawn without it, and later the roles
    // change.
    auto* other =
        new ModernButton(QStringLiteral("Other"), QString::fromLatin1(GetParam()), &_window);
    other->move(0, 100);
    _window.resize(300, 200);
    _window.show();
    _window.activateWindow();
    // A widget has focus only in the active window, so the focus checks below would mean nothing
    // without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&_window));
    other->setFocus(Qt::MouseFocusReason);
    const QImage plain = render_widget(button);

    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    const QImage ringed = render_widget(button);
    const int row = ringed.height() / 2;
    double strongest = 0;
    // The ring is sought in the five leftmost pixels of the middle row. An unchanged pixel gives a
    // ratio of 1, so the maximum picks out the ring wherever it lies among them.
    for (int column = 0; column < 5; ++column) {
        strongest = std::max(
            strongest, contrast_of(ringed.pixelColor(column, row), plain.pixelColor(column, row)));
    }
    EXPECT_GE(strongest, 3.0);

    other->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(other->hasFocus());
    const QImage clicked = render_widget(other);
    // Takes the focus away from the clicked button, so the comparison is between the same button
    // with mouse focus and without focus; equal images mean that the click left no mark.
    button->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(clicked, render_widget(other));
}

INSTANTIATE_TEST_SUITE_P(Variants, FocusRing,
                         ::testing::Values("primary", "warning", "secondary", "destructive"));

// The name must be rejected before anything is stored: the accessor and the property both still
// hold the old variant afterwards.
TEST(ModernButton, InvalidVariantFailsAndChangesNothing) {
    ModernButton button(QStringLiteral("Go"), QStringLiteral("secondary"));
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button.minimumHeight(), 40);
    try {
        button.update_variant(QStringLiteral("loud"));
        // Reached only if the call returned normally. An exception of another type passes the
        // handler and fails the test as well.
        FAIL() << "no failure";
    } catch (const std::invalid_argument& failure) {
        EXPECT_STREQ(failure.what(), "Invalid variant: loud");
    }
    EXPECT_EQ(button.variant(), "secondary");
    EXPECT_EQ(button.property("variant").toString(), "secondary");
}

struct ProgressCase {
    qint64 current;
    qint64 total;
    int expected;  // the bar starts at 40
};

void PrintTo(const ProgressCase& value, std::ostream* out) {
    *out << value.current << " of " << value.total;
}

class DownloadProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(DownloadProgress, SetsTheTruncatedPercentage) {
    ModernProgressBar bar;
    // No row computes 40 as its percentage, so finding 40 afterwards means that the report left
    // the bar alone.
    bar.set_value(40);
    bar.update_download_progress(GetParam().current, GetParam().total);
    EXPECT_EQ(bar.value(), GetParam().expected);
    EXPECT_EQ(bar.maximum(), 100);
}

// 1 of 3 is 33.3 and becomes 33, and a total of zero or less gives 0 instead of a division. 300 of
// 200 would be 150, above the maximum, and INT64_MAX times 100 does not fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(Cases, DownloadProgress,
                         ::testing::Values(ProgressCase{50, 200, 25}, ProgressCase{1, 3, 33},
                                           ProgressCase{0, 0, 0}, ProgressCase{5, -1, 0},
                                           // beyond the range: the value stays
                                           ProgressCase{300, 200, 40},
                                           ProgressCase{INT64_MAX, 1, 40}));

TEST(ModernProgressBar, StartsEmptyWithoutTextAndKeepsBusyMode) {
    ModernProgressBar bar;
    EXPECT_FALSE(bar.isTextVisible());
    EXPECT_EQ(bar.height(), 4);
    EXPECT_EQ(bar.value(), 0);
    bar.set_value(70, false);
    EXPECT_EQ(bar.value(), 70);
    bar.set_indeterminate();
    // A maximum of 0 is Qt's busy mode; a progress report arriving meanwhile must not end it, only
    // set_determinate may.
    bar.update_download_progress(50, 100);
    EXPECT_EQ(bar.maximum(), 0);
    bar.set_determinate();
    EXPECT_EQ(bar.maximum(), 100);
}

// The style moves the busy chunk by sending the bar update events; a bar that stands still
// refuses them (which stops the style's animation) and shows the track striped with the fill.
TEST_F(Styled, BusyBarStandsStillStripedOnlyWhenMotionIsReduced) {
    for (const bool reduced : {false, true}) {
        const test_support::MotionSetting motion(reduced);
        auto* bar = new ModernProgressBar(&_window);
        bar->setFixedWidth(470);
        bar->set_indeterminate();
        _window.show();
        QEvent update(QEvent::StyleAnimationUpdate);
        // A new QEvent starts out accepted, so the flag is cleared first; acceptance afterwards
        // can then only come from the bar's handling.
        update.setAccepted(false);
        QCoreApplication::sendEvent(bar, &update);
        EXPECT_EQ(update.isAccepted(), !reduced) << (reduced ? "reduced" : "welcome");

        const QImage drawn = bar->grab().toImage();
        int changes = 0;
        // Counts colour changes between neighbouring pixels along the middle row. 470 / 7 gives
        // about 67 stripes, well above the limit of 40.
        for (int x = 1; x < drawn.width(); ++x) {
            changes += drawn.pixel(x, drawn.height() / 2) != drawn.pixel(x - 1, drawn.height() / 2);
        }
        // Stripes 7 pixels wide make more than 60 edges across the bar; the moving chunk two.
        if (reduced) {
            EXPECT_GT(changes, 40);
        } else {
            EXPECT_LT(changes, 10);
        }

        bar->set_determinate();
        EXPECT_FALSE(bar->property("still").toBool());
        delete bar;
        // A child added to a visible parent stays hidden, so the window is hidden for the next
        // pass, where show() then shows the new bar too.
        _window.hide();
    }
}

TEST(StatusPill, StartsAsTheWaitingPill) {
    StatusPill pill;
    EXPECT_EQ(pill.text(), "WAITING");
    EXPECT_EQ(pill.status(), "WAITING");
    EXPECT_EQ(pill.property("status").toString(), "WAITING");
    EXPECT_EQ(pill.alignment(), Qt::AlignCenter);
    EXPECT_EQ(pill.height(), 24);
    EXPECT_EQ(pill.minimumWidth(), 80);
    EXPECT_TRUE(pill.font().bold());
    EXPECT_EQ(pill.font().pointSize(), 9);
}

struct PillLook {
    CheckStatus status;
    const char* text;
    QColor background;
};

void PrintTo(const PillLook& value, std::ostream* out) {
    *out << value.text;
}

class PillColours : public Styled, public ::testing::WithParamInterface<PillLook> {};

// Without animation the pill gets no opacity effect, so its background is drawn at full strength.
// The sampled point is near the top edge, above the text.
TEST_P(PillColours, FollowTheStatusWithoutAnimation) {
    auto* pill = new StatusPill(&_window);
    pill->set_status(GetParam().status, false);
    EXPECT_EQ(pill->text(), GetParam().text);
    EXPECT_EQ(pill->property("status").toString(), GetParam().text);
    EXPECT_EQ(pill->graphicsEffect(), nullptr);
    EXPECT_EQ(background_of(pill, {pill->sizeHint().width() / 2, 3}), GetParam().background);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PillColours,
    ::testing::Values(PillLook{CheckStatus::OK, "OK", QColor("#22c55e")},
                      PillLook{CheckStatus::MISSING, "MISSING", QColor("#f59e0b")},
                      PillLook{CheckStatus::ERROR, "ERROR", QColor("#dc2626")}));

// The first reading shows that the waiting colour was painted; alpha 0 after the change means that
// no earlier colour lingers.
TEST_F(Styled, PillWithUnknownStatusHasNoBackground) {
    auto* pill = new StatusPill(&_window);
    EXPECT_EQ(background_of(pill, {pill->sizeHint().width() / 2, 3}), QColor("#71717a"));
    pill->update_status_style(QStringLiteral("UNKNOWN"));
    EXPECT_EQ(background_of(pill, {pill->sizeHint().width() / 2, 3}).alpha(), 0);
}

TEST(StatusPill, AnimatedChangeFadesInAgainEveryTime) {
    StatusPill pill;
    pill.show();
    pill.set_status(CheckStatus::MISSING);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(pill.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    // Read before the event loop runs, so the fade has not had time to finish.
    EXPECT_LT(effect->opacity(), 1.0);
    EXPECT_TRUE(process_events_until([&] { return effect->opacity() == 1.0; }));

    // Setting the same status again must still fade. The effect object is reused, which keeps the
    // pointer held here valid; setting another effect would delete it.
    pill.set_status(CheckStatus::MISSING);
    EXPECT_EQ(pill.graphicsEffect(), effect);
    EXPECT_LT(effect->opacity(), 1.0);
    EXPECT_TRUE(process_events_until([&] { return effect->opacity() == 1.0; }));
}

}  // namespace
}  // namespace vireth
