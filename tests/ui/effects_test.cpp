/*
 * Exercises the widget animation factories, the group builders and the show and hide helpers on
 * real widgets. The factory tests read the returned object (target, property, key values,
 * duration, easing) without starting it, so they need no event loop. The show and hide tests run
 * their fades and wait by processing events until the end state appears. A fade's target is the
 * graphics effect the widget owns, not the widget, which is why checks go through
 * graphicsEffect(). Factory results are held in smart pointers declared after the widgets, so each
 * animation goes before the object it animates.
 */
#include "ui/animations/effects.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QPauseAnimation>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "motion_setting.h"
#include "support/widget_testing.h"

namespace vireth {
namespace {

using test_support::process_events_until;

// The returned animation has no parent and is not running: the caller owns it and decides when to
// start it. The opacity effect belongs to the widget.
TEST(FadeIn, InstallsAnOpacityEffectOnceAndReusesIt) {
    QWidget widget;
    std::unique_ptr<QPropertyAnimation> first(fade_in(&widget));
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->parent(), &widget);
    EXPECT_EQ(first->targetObject(), effect);
    EXPECT_EQ(first->propertyName(), "opacity");
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(first->state(), QAbstractAnimation::Stopped);

    // QWidget::setGraphicsEffect deletes the effect it replaces, so a second fade that installed a
    // fresh one would leave `first` without its target.
    std::unique_ptr<QPropertyAnimation> second(fade_in(&widget, 300));
    EXPECT_EQ(widget.graphicsEffect(), effect);
    EXPECT_EQ(second->targetObject(), effect);
}

// A widget holds a single graphics effect. An effect set earlier is kept and becomes the target
// whatever its class, since installing another would destroy it.
TEST(FadeIn, AnimatesAnEffectOfAnyKindTheWidgetAlreadyCarries) {
    QWidget widget;
    auto* blur = new QGraphicsBlurEffect(&widget);
    widget.setGraphicsEffect(blur);
    std::unique_ptr<QPropertyAnimation> animation(fade_in(&widget));
    EXPECT_EQ(widget.graphicsEffect(), blur);
    EXPECT_EQ(animation->targetObject(), blur);
}

struct FadeCase {
    const char* name;
    // A plain function pointer, which the capture-free lambdas below convert to. The lambdas are
    // needed because default arguments are not part of a function's type: calling through them is
    // what brings the default duration into play.
    QPropertyAnimation* (*make)(QWidget*);
    int duration;
    double start;
    double end;
};

class FadeDefaults : public ::testing::TestWithParam<FadeCase> {};

TEST_P(FadeDefaults, UseTheirDurationOpacitiesAndOutCubic) {
    QWidget widget;
    std::unique_ptr<QPropertyAnimation> animation(GetParam().make(&widget));
    EXPECT_EQ(animation->duration(), GetParam().duration);
    EXPECT_DOUBLE_EQ(animation->startValue().toDouble(), GetParam().start);
    EXPECT_DOUBLE_EQ(animation->endValue().toDouble(), GetParam().end);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutCubic);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FadeCase. Without it a failing case is printed as raw bytes.
void PrintTo(const FadeCase& value, std::ostream* out) {
    *out << value.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FadeDefaults,
    ::testing::Values(FadeCase{"FadeIn", [](QWidget* w) { return fade_in(w); }, 150, 0.0, 1.0},
                      FadeCase{"FadeOut", [](QWidget* w) { return fade_out(w); }, 150, 1.0, 0.0}),
    [](const auto& test) { return std::string(test.param.name); });

// The direction names where the widget moves to, so the start lies on the opposite side of its
// place.
struct SlideCase {
    const char* direction;
    QPoint start;
};

void PrintTo(const SlideCase& value, std::ostream* out) {
    *out << value.direction;
}

class SlideIn : public ::testing::TestWithParam<SlideCase> {};

// The end is where the widget stood when slide_in was called, and the start is 20 pixels back from
// it by default. For "up" from (100, 50) that is (100, 70), below the final place; for "left" it
// is (120, 50), to the right.
TEST_P(SlideIn, StartsDistanceAwayAndEndsInPlace) {
    QWidget parent;
    QWidget widget(&parent);
    widget.move(100, 50);
    std::unique_ptr<QPropertyAnimation> animation(
        slide_in(&widget, QString::fromLatin1(GetParam().direction)));
    EXPECT_EQ(animation->targetObject(), &widget);
    EXPECT_EQ(animation->propertyName(), "pos");
    EXPECT_EQ(animation->startValue().toPoint(), GetParam().start);
    EXPECT_EQ(animation->endValue().toPoint(), QPoint(100, 50));
    EXPECT_EQ(animation->duration(), 200);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutCubic);
}

INSTANTIATE_TEST_SUITE_P(Directions, SlideIn,
                         ::testing::Values(SlideCase{"up", {100, 70}}, SlideCase{"down", {100, 30}},
                                           SlideCase{"left", {120, 50}},
                                           SlideCase{"right", {80, 50}}),
                         [](const auto& test) { return std::string(test.param.direction); });

// Plain TEST can share the name SlideIn with the parameterized fixture, because those cases are
// registered under the prefix Directions/SlideIn. The delete is reached only if nothing is thrown,
// and then frees the animation before FAIL reports.
TEST(SlideIn, UnknownDirectionFailsWithTheGivenText) {
    QWidget widget;
    try {
        delete slide_in(&widget, QStringLiteral("sideways"));
        FAIL() << "no failure";
    } catch (const std::invalid_argument& failure) {
        EXPECT_STREQ(failure.what(),
                     "Invalid direction: sideways. Use 'up', 'down', 'left', or 'right'.");
    }
    EXPECT_EQ(widget.graphicsEffect(), nullptr);
}

// The pulse is played on opacity: 1.0, then 0.95 halfway, then 1.0 again. The arguments 1.0 and
// 2.0 leave no trace in these key values.
TEST(ScalePulse, DipsTheOpacityHalfway) {
    QWidget widget;
    std::unique_ptr<QPropertyAnimation> animation(scale_pulse(&widget, 1.0, 2.0));
    EXPECT_NE(qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect()), nullptr);
    EXPECT_EQ(animation->targetObject(), widget.graphicsEffect());
    const QVariantAnimation::KeyValues expected = {{0.0, 1.0}, {0.5, 0.95}, {1.0, 1.0}};
    EXPECT_EQ(animation->keyValues(), expected);
    EXPECT_EQ(animation->duration(), 150);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::InOutCubic);
}

// A group takes ownership of the animations added to it, so the test never deletes the pauses. In
// sequence the durations add up, 10 + 20 = 30; in parallel the longest counts, 20.
TEST(Groups, HoldTheAnimationsInListOrder) {
    auto* first = new QPauseAnimation(10);
    auto* second = new QPauseAnimation(20);
    std::unique_ptr<QSequentialAnimationGroup> sequence(create_sequence({first, second}));
    EXPECT_EQ(sequence->parent(), nullptr);
    ASSERT_EQ(sequence->animationCount(), 2);
    EXPECT_EQ(sequence->animationAt(0), first);
    EXPECT_EQ(sequence->animationAt(1), second);
    EXPECT_EQ(sequence->totalDuration(), 30);

    // New pauses are needed, as the first two already belong to the sequence.
    auto* third = new QPauseAnimation(10);
    auto* fourth = new QPauseAnimation(20);
    std::unique_ptr<QParallelAnimationGroup> parallel(create_parallel({third, fourth}));
    EXPECT_EQ(parallel->animationAt(0), third);
    EXPECT_EQ(parallel->animationAt(1), fourth);
    EXPECT_EQ(parallel->totalDuration(), 20);
}

// Describes a staggered group as "F:<widget index>" for a fade and "P:<widget index>" for a
// pause, so that the expected structure reads at a glance.
std::vector<std::string> structure_of(QSequentialAnimationGroup* group,
                                      const QList<QWidget*>& widgets) {
    std::vector<std::string> parts;
    for (int index = 0; index < group->animationCount(); ++index) {
        auto* animation = qobject_cast<QPropertyAnimation*>(group->animationAt(index));
        // Anything that is not a property animation, a QPauseAnimation for instance, is recorded
        // as "?" and makes the comparison fail visibly.
        if (!animation) {
            parts.push_back("?");
            continue;
        }
        if (animation->propertyName() == "opacity") {
            // A fade points at the effect, so its widget is found by comparing effects. If none
            // matches, nothing is added and the list comes out too short.
            auto* effect = animation->targetObject();
            for (int widget = 0; widget < widgets.size(); ++widget) {
                if (widgets[widget]->graphicsEffect() == effect) {
                    parts.push_back("F:" + std::to_string(widget));
                }
            }
        } else {
            // The pause expected here is a property animation on "pos" with neither start nor end
            // value: it has nothing to interpolate and only uses up its duration. With either
            // value set it would move the widget, and is reported as a moving pause. A target
            // outside the list gives index -1.
            const bool still = !animation->startValue().isValid() &&
                               !animation->endValue().isValid() &&
                               animation->propertyName() == "pos";
            const int widget = widgets.indexOf(qobject_cast<QWidget*>(animation->targetObject()));
            parts.push_back((still ? "P:" : "moving pause:") + std::to_string(widget));
        }
    }
    return parts;
}

// Four fades of 200 ms and three pauses of 50 ms make 800 + 150 = 950. No pause follows the last
// fade.
TEST(StaggeredFadeIn, FadesOneAfterAnotherWithPausesBetween) {
    QWidget a, b, c, d;
    const QList<QWidget*> widgets = {&a, &b, &c, &d};
    std::unique_ptr<QSequentialAnimationGroup> group(staggered_fade_in(widgets));
    EXPECT_EQ(structure_of(group.get(), widgets),
              (std::vector<std::string>{"F:0", "P:0", "F:1", "P:1", "F:2", "P:2", "F:3"}));
    EXPECT_EQ(group->totalDuration(), 950);
    EXPECT_EQ(group->animationAt(1)->duration(), 50);
}

// An empty list gives an empty group, not a null pointer. With one widget the total equals the 100
// passed in, so no pause is added.
TEST(StaggeredFadeIn, EmptyOneAndRepeatedLastWidget) {
    std::unique_ptr<QSequentialAnimationGroup> empty(staggered_fade_in({}));
    EXPECT_EQ(empty->animationCount(), 0);

    QWidget a, b;
    std::unique_ptr<QSequentialAnimationGroup> single(staggered_fade_in({&a}, 100));
    EXPECT_EQ(structure_of(single.get(), {&a}), (std::vector<std::string>{"F:0"}));
    EXPECT_EQ(single->totalDuration(), 100);

    // The widget standing last gets no pause after any of its places.
    std::unique_ptr<QSequentialAnimationGroup> repeated(staggered_fade_in({&a, &b, &a}));
    // The first widget also stands last, so neither of its places is followed by a pause; only
    // index 1 has one. Both of its fades share one effect and therefore both read "F:0".
    EXPECT_EQ(structure_of(repeated.get(), {&a, &b}),
              (std::vector<std::string>{"F:0", "F:1", "P:1", "F:0"}));
}

TEST(AnimateWidgetShow, FadeShowsAndAnimatesUnknownTypeOnlyShows) {
    QWidget faded;
    animate_widget_show(&faded);
    EXPECT_TRUE(faded.isVisible());
    ASSERT_NE(faded.graphicsEffect(), nullptr);
    auto* effect = static_cast<QGraphicsOpacityEffect*>(faded.graphicsEffect());
    // The exact comparison works because an animation that finishes sets its end value itself,
    // with no rounding from interpolation.
    EXPECT_TRUE(process_events_until([&] { return effect->opacity() == 1.0; }));

    QWidget plain;
    animate_widget_show(&plain, QStringLiteral("zoom"));
    EXPECT_TRUE(plain.isVisible());
    EXPECT_EQ(plain.graphicsEffect(), nullptr);
}

// Hiding waits for the end of the fade, so the widget is still visible right after the call. A
// callback replaces the hiding: the widget then stays visible at opacity 0.
TEST(AnimateWidgetHide, HidesAtTheEndOrRunsTheCallbackInstead) {
    QWidget hidden;
    hidden.show();
    animate_widget_hide(&hidden);
    EXPECT_TRUE(hidden.isVisible());
    EXPECT_TRUE(process_events_until([&] { return !hidden.isVisible(); }));

    QWidget kept;
    kept.show();
    int calls = 0;
    animate_widget_hide(&kept, QStringLiteral("fade"), [&] { ++calls; });
    // The callback refers to the local `calls`, so the test must not leave this scope before it
    // has run.
    EXPECT_TRUE(process_events_until([&] { return calls == 1; }));
    EXPECT_TRUE(kept.isVisible());
    EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect*>(kept.graphicsEffect())->opacity(), 0.0);

    // Unlike showing, where an unknown type still shows the widget, hiding with "slide" does
    // nothing at all.
    QWidget untouched;
    untouched.show();
    animate_widget_hide(&untouched, QStringLiteral("slide"));
    EXPECT_EQ(untouched.graphicsEffect(), nullptr);
    EXPECT_TRUE(untouched.isVisible());
}

// Where the system asks for less motion, every effect is over when started: what a player sees
// is its end state at once.
struct InstantCase {
    const char* name;
    QPropertyAnimation* (*make)(QWidget*);
    const char* property;  // of the widget's effect, or "pos" of the widget
    QVariant end;
};

void PrintTo(const InstantCase& value, std::ostream* out) {
    *out << value.name;
}

class ReducedMotion : public ::testing::TestWithParam<InstantCase> {};

// No events are processed after start(), so the end value has to be applied within that call.
TEST_P(ReducedMotion, EndsTheEffectAtOnceInItsEndState) {
    // Declared first and thus destroyed last, so the setting holds while the animation is made and
    // started.
    const test_support::MotionSetting reduced(true);
    QWidget widget;
    widget.move(100, 50);
    std::unique_ptr<QPropertyAnimation> animation(GetParam().make(&widget));
    animation->start();
    EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
    // The target is the effect for "opacity" and the widget for "pos"; reading the property by
    // name serves both.
    QObject* animated = animation->targetObject();
    EXPECT_EQ(animated->property(GetParam().property), GetParam().end);
}

// fade_in passes 300 explicitly, so a requested duration is overridden too. The slide's end is the
// place the test moves the widget to.
INSTANTIATE_TEST_SUITE_P(
    Effects, ReducedMotion,
    ::testing::Values(
        InstantCase{"fade_in", [](QWidget* widget) { return fade_in(widget, 300); }, "opacity",
                    QVariant(1.0)},
        InstantCase{"fade_out", [](QWidget* widget) { return fade_out(widget); }, "opacity",
                    QVariant(0.0)},
        InstantCase{"slide_in",
                    [](QWidget* widget) { return slide_in(widget, QStringLiteral("left")); }, "pos",
                    QVariant(QPoint(100, 50))},
        InstantCase{"scale_pulse", [](QWidget* widget) { return scale_pulse(widget); }, "opacity",
                    QVariant(1.0)}),
    [](const auto& test) { return std::string(test.param.name); });

// The counterpart of the cases above: with reduced motion off, the 300 asked for is kept.
TEST(ReducedMotion, LeavesTheDurationsAsAskedWhereMotionIsWelcome) {
    const test_support::MotionSetting welcome(false);
    QWidget widget;
    std::unique_ptr<QPropertyAnimation> animation(fade_in(&widget, 300));
    EXPECT_EQ(animation->duration(), 300);
}

}  // namespace
}  // namespace vireth
