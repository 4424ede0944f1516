/*
 * Builds Qt property animations for widgets and starts the ones that show or hide a widget. Fades
 * and the pulse act on the opacity of a graphics effect, slides on the widget's position, and both
 * take their duration through one process-wide motion setting. The builders only configure an
 * animation and hand it back, while the show and hide helpers also start it and let it delete
 * itself when it stops.
 */
#include "ui/animations/effects.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QPoint>

#include <optional>
#include <stdexcept>

#include "platform/session.h"

namespace vireth {
namespace {

// The one stored answer, handed out by reference so that the reader and the setter share it. An
// empty optional means nobody has asked or set it yet, which is different from a stored false.
std::optional<bool>& motion_reduced_setting() {
    static std::optional<bool> reduced;
    return reduced;
}

// The duration an animation asked for `duration` gets: none when motion is reduced.
int moving_for(int duration) {
    // At duration 0 an animation jumps to its end value and finishes inside start(), so its end
    // state is still applied and its finished signal still fires.
    return motion_reduced() ? 0 : duration;
}

// An effect already in place is reused because a widget holds only one: setting another would
// delete the first, along with the target of an animation still running on it.
QGraphicsEffect* effect_of(QWidget* widget) {
    if (!widget->graphicsEffect()) {
        widget->setGraphicsEffect(new QGraphicsOpacityEffect(widget));
    }
    return widget->graphicsEffect();
}

// Gives the point from which a slide towards `position` begins. Qt's y grows downwards, so "up"
// adds to it: for position (100, 50) and distance 30 the start is (100, 80), and the widget rises
// by 30.
QPoint slide_start(const QPoint& position, const QString& direction, int distance) {
    if (direction == QLatin1String("up")) {
        return {position.x(), position.y() + distance};
    }
    if (direction == QLatin1String("down")) {
        return {position.x(), position.y() - distance};
    }
    if (direction == QLatin1String("left")) {
        return {position.x() + distance, position.y()};
    }
    if (direction == QLatin1String("right")) {
        return {position.x() - distance, position.y()};
    }
    throw std::invalid_argument("Invalid direction: " + direction.toStdString() +
                                ". Use 'up', 'down', 'left', or 'right'.");
}

// Takes up time in a sequence without changing anything: with neither start nor end value
// the animation holds the property at the value it finds.
QPropertyAnimation* pause_on(QWidget* widget, int duration) {
    auto* pause = new QPropertyAnimation(widget, "pos");
    pause->setDuration(duration);
    return pause;
}

}  // namespace

// The platform is asked once and its answer kept, so a later change of the system setting is not
// noticed. If set_motion_reduced ran first, the platform is not asked at all.
bool motion_reduced() {
    std::optional<bool>& reduced = motion_reduced_setting();
    if (!reduced) {
        reduced = platform::motion_reduced_by_user();
    }
    return *reduced;
}

void set_motion_reduced(bool reduced) {
    motion_reduced_setting() = reduced;
}

QPropertyAnimation* fade_in(QWidget* widget, int duration, double start_opacity,
                            double end_opacity) {
    // The animation's target is the effect, not the widget, and the effect is installed here, when
    // the animation is built, rather than when it starts.
    auto* animation = new QPropertyAnimation(effect_of(widget), "opacity");
    animation->setDuration(moving_for(duration));
    animation->setStartValue(start_opacity);
    animation->setEndValue(end_opacity);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    return animation;
}

// The same animation as fade_in; only the default opacities in the declaration make it run from
// visible to invisible. It does not hide the widget.
QPropertyAnimation* fade_out(QWidget* widget, int duration, double start_opacity,
                             double end_opacity) {
    return fade_in(widget, duration, start_opacity, end_opacity);
}

QPropertyAnimation* slide_in(QWidget* widget, const QString& direction, int distance,
                             int duration) {
    // The target is the widget's position at this call, not at the start of the animation, so the
    // widget must already stand where it is to end up.
    const QPoint end_position = widget->pos();
    const QPoint start_position = slide_start(end_position, direction, distance);
    auto* animation = new QPropertyAnimation(widget, "pos");
    animation->setDuration(moving_for(duration));
    animation->setStartValue(start_position);
    animation->setEndValue(end_position);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    return animation;
}

QPropertyAnimation* scale_pulse(QWidget* widget, double /*from_scale*/, double /*to_scale*/,
                                int duration) {
    auto* animation = new QPropertyAnimation(effect_of(widget), "opacity");
    animation->setDuration(moving_for(duration));
    animation->setStartValue(1.0);
    // The easing curve is symmetric, so the lowest opacity falls at half the time: after 75 ms of
    // a 150 ms pulse.
    animation->setKeyValueAt(0.5, 0.95);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    return animation;
}

// The animations play in list order, each starting when the one before it has finished.
QSequentialAnimationGroup* create_sequence(const QList<QAbstractAnimation*>& animations) {
    auto* group = new QSequentialAnimationGroup;
    for (QAbstractAnimation* animation : animations) {
        group->addAnimation(animation);
    }
    return group;
}

QParallelAnimationGroup* create_parallel(const QList<QAbstractAnimation*>& animations) {
    auto* group = new QParallelAnimationGroup;
    for (QAbstractAnimation* animation : animations) {
        group->addAnimation(animation);
    }
    return group;
}

// The total is the sum of all parts: three widgets at 200 ms with a delay of 50 take 200 + 50 +
// 200 + 50 + 200 = 700 ms.
QSequentialAnimationGroup* staggered_fade_in(const QList<QWidget*>& widgets, int duration,
                                             int stagger_delay) {
    auto* group = new QSequentialAnimationGroup;
    for (QWidget* widget : widgets) {
        group->addAnimation(fade_in(widget, duration));
        if (widget != widgets.last()) {
            group->addAnimation(pause_on(widget, stagger_delay));
        }
    }
    return group;
}

void animate_widget_show(QWidget* widget, const QString& animation_type) {
    // Shown before the animation is built, since slide_in reads the widget's position when it is
    // called.
    widget->show();
    QPropertyAnimation* animation = nullptr;
    if (animation_type == QLatin1String("fade")) {
        animation = fade_in(widget, 200);
    } else if (animation_type == QLatin1String("slide_up")) {
        animation = slide_in(widget, QStringLiteral("up"), 30, 250);
    } else if (animation_type == QLatin1String("slide_down")) {
        animation = slide_in(widget, QStringLiteral("down"), 30, 250);
    } else {
        return;
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void animate_widget_hide(QWidget* widget, const QString& animation_type,
                         std::function<void()> on_finished) {
    if (animation_type != QLatin1String("fade")) {
        return;
    }
    QPropertyAnimation* animation = fade_out(widget, 200);
    // Both connections are made before start(): with motion reduced, finished fires during that
    // call and a later connection would miss it. A given callback replaces the hiding, so it must
    // hide the widget itself if that is wanted.
    if (on_finished) {
        QObject::connect(animation, &QAbstractAnimation::finished, std::move(on_finished));
    } else {
        QObject::connect(animation, &QAbstractAnimation::finished, widget, &QWidget::hide);
    }
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace vireth
