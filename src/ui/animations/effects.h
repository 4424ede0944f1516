#pragma once
// Ready-made property animations for widgets. Every function that returns an animation returns
// a new one without parent, not started: the caller starts it and decides its lifetime
// (usually QAbstractAnimation::DeleteWhenStopped). Groups own the animations added to them.

#include <QList>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QString>
#include <QWidget>

#include <functional>

namespace vireth {

// Whether the player's system asks for less motion (platform::motion_reduced_by_user, asked at
// the first use): then fades, slides and the pulse take no time, so that they end at once in
// their end state, and busy bars stand still.
bool motion_reduced();
// Overrides what the system says, for the rest of the process (tests and tools).
void set_motion_reduced(bool reduced);

// Fades animate the "opacity" of the widget's graphics effect. A widget without one gets a
// QGraphicsOpacityEffect that stays installed for the widget's life; a widget that already
// carries an effect of any kind has that effect animated.
QPropertyAnimation* fade_in(QWidget* widget, int duration = 150, double start_opacity = 0.0,
                            double end_opacity = 1.0);
QPropertyAnimation* fade_out(QWidget* widget, int duration = 150, double start_opacity = 1.0,
                             double end_opacity = 0.0);

// Moves the widget into its current position from `distance` px away: "up" rises from below,
// "down" drops from above, "left" comes from the right, "right" from the left. Any other
// direction throws std::invalid_argument.
QPropertyAnimation* slide_in(QWidget* widget, const QString& direction = QStringLiteral("up"),
                             int distance = 20, int duration = 200);

// A short dip of the opacity to 0.95 and back; the scale arguments are accepted and unused,
// since widgets have no scale property to animate.
QPropertyAnimation* scale_pulse(QWidget* widget, double from_scale = 1.0, double to_scale = 1.05,
                                int duration = 150);

QSequentialAnimationGroup* create_sequence(const QList<QAbstractAnimation*>& animations);
QParallelAnimationGroup* create_parallel(const QList<QAbstractAnimation*>& animations);

// Fades the widgets in one after another, with a pause of `stagger_delay` ms after each one
// except the widget that stands last in the list.
QSequentialAnimationGroup* staggered_fade_in(const QList<QWidget*>& widgets, int duration = 200,
                                             int stagger_delay = 50);

// Shows the widget and starts a "fade", "slide_up" or "slide_down"; any other type shows it
// without animation.
void animate_widget_show(QWidget* widget, const QString& animation_type = QStringLiteral("fade"));

// Starts a "fade" out that hides the widget at its end, or runs `on_finished` instead when one
// is given; any other type does nothing.
void animate_widget_hide(QWidget* widget, const QString& animation_type = QStringLiteral("fade"),
                         std::function<void()> on_finished = {});

}  // namespace vireth
