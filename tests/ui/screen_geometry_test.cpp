// Every screen a player meets, measured as drawn: the real window in each phase, its dialogs and
// its message boxes, put into place by the screen tour.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusFrame>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "motion_setting.h"
#include "support/widget_testing.h"
#include "tools/screen-tour/screen_tour.h"
#include "ui/components/check_card.h"
#include "ui/components/modern_button.h"
#include "ui/components/modern_progress.h"
#include "ui/components/success_panel.h"
#include "ui/components/test_overrides_panel.h"

namespace vireth {
namespace {

// One tour for the whole program (screens are rebuilt on every call), ended while the
// application object still exists.
class TourEnvironment : public ::testing::Environment {
public:
    static ScreenTour& tour() {
        if (!_tour) {
            _tour = std::make_unique<ScreenTour>(_base.path().toStdString());
        }
        return *_tour;
    }
    void TearDown() override { _tour.reset(); }

private:
    static inline QTemporaryDir _base;
    static inline std::unique_ptr<ScreenTour> _tour;
};

const auto* const TOUR_ENVIRONMENT = ::testing::AddGlobalTestEnvironment(new TourEnvironment);

ScreenTour& tour() {
    return TourEnvironment::tour();
}

std::string describe(const QWidget* widget) {
    std::string text = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) {
        text += " '" + widget->objectName().toStdString() + "'";
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget);
        label && !label->text().isEmpty()) {
        text += " \"" + label->text().left(40).toStdString() + "\"";
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text += " \"" + button->text().toStdString() + "\"";
    }
    return text;
}

QRect rect_in(const QWidget* widget, const QWidget* top) {
    return {widget->mapTo(top, QPoint(0, 0)), widget->size()};
}

// The buttons and labels a player can see, in the tree of `top`.
std::vector<QWidget*> visible_controls(QWidget* top) {
    std::vector<QWidget*> controls;
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        const bool control =
            qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget);
        if (control && widget->isVisible() && widget->window() == top) {
            controls.push_back(widget);
        }
    }
    return controls;
}

// How tall a button is on screen: the rows its own painting covers in its middle column. A
// margin or a text box taller than the painted one does not count.
int painted_height(QWidget* button) {
    QImage image(button->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const int column = image.width() / 2;
    int top = -1;
    int bottom = -1;
    for (int row = 0; row < image.height(); ++row) {
        if (qAlpha(image.pixel(column, row)) > 0) {
            top = top < 0 ? row : top;
            bottom = row;
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

// The height a button is meant to have on screen, or 0 where its look sets none.
int intended_height(const QWidget* control) {
    if (!qobject_cast<const QAbstractButton*>(control)) {
        return 0;
    }
    if (control->parentWidget()->objectName() == "titleBar") {
        return 32;  // the square close and developer buttons
    }
    if (qobject_cast<const SuccessPanel*>(control->parentWidget()) &&
        control->objectName() != "verifyButton") {
        return 48;  // the panel's two actions; "Verify Game Files" below them is an ordinary one
    }
    return qobject_cast<const ModernButton*>(control) ? 44 : 0;
}

// Whether the label's text, wrapped as the label wraps it, fits the room the label has: the
// size the label asks for from its font's metrics (its sheet's padding included) against the
// size it was given, and no single word wider than its text area.
bool text_fits(const QLabel* label, std::string& why) {
    if (label->text().isEmpty() || label->textFormat() == Qt::RichText) {
        return true;
    }
    const QSize has = label->size();
    const QSize needs = label->wordWrap()
                            ? QSize(label->width(), label->heightForWidth(label->width()))
                            : label->sizeHint();
    int widest_word = 0;
    for (const QString& word : label->text().split(QRegularExpression("\\s+"))) {
        widest_word = std::max(widest_word, label->fontMetrics().horizontalAdvance(word));
    }
    why = "needs " + std::to_string(needs.width()) + " x " + std::to_string(needs.height()) +
          ", has " + std::to_string(has.width()) + " x " + std::to_string(has.height()) +
          ", widest word " + std::to_string(widest_word);
    return needs.width() <= has.width() && needs.height() <= has.height() &&
           widest_word <= label->contentsRect().width();
}

// The scroll area that shows `control` by scrolling, when one does and its scroll bar shows.
const QWidget* scrolled_into_view_by(const QWidget* control) {
    for (const QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent)) {
            return area->verticalScrollBar()->isVisible() ? area : nullptr;
        }
    }
    return nullptr;
}

class Screens : public ::testing::TestWithParam<std::string> {};

TEST_P(Screens, EveryControlIsWholeLabelledAndApartFromItsNeighbours) {
    QWidget* top = tour().show_screen(GetParam());
    test_support::save_screenshot(*top, "screen_" + GetParam());
    const QRect window = top->rect();
    const std::vector<QWidget*> controls = visible_controls(top);
    ASSERT_FALSE(controls.empty());

    for (QWidget* control : controls) {
        // What a scroll area holds is read by scrolling it; the area itself must be whole.
        const QWidget* scrolled = scrolled_into_view_by(control);
        const QRect rect = rect_in(scrolled ? scrolled : control, top);
        EXPECT_TRUE(window.contains(rect)) << describe(control) << " lies outside the window";
        // A widget is drawn only inside its parents: whatever sticks out of one is cut off.
        for (const QWidget* parent = scrolled ? scrolled->parentWidget() : control->parentWidget();
             parent && parent != top; parent = parent->parentWidget()) {
            EXPECT_TRUE(rect_in(parent, top).contains(rect))
                << describe(control) << " is cut off by " << describe(parent);
        }
        if (const auto* label = qobject_cast<QLabel*>(control)) {
            std::string why;
            EXPECT_TRUE(text_fits(label, why)) << describe(control) << " is cut: " << why;
        }
        if (const int intended = intended_height(control)) {
            const bool painted_background = painted_height(control) > intended / 2;
            EXPECT_EQ(painted_background ? painted_height(control) : control->height(), intended)
                << describe(control);
        }
    }

    // Siblings side by side never overlap. The developer's panel floats above the window on
    // purpose, and a focus ring lies around its control: both are left out.
    std::map<QWidget*, std::vector<QWidget*>> families;
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        if (widget->isVisible() && widget->window() == top && !widget->size().isEmpty() &&
            !qobject_cast<TestOverridesPanel*>(widget) && !qobject_cast<QFocusFrame*>(widget)) {
            families[widget->parentWidget()].push_back(widget);
        }
    }
    for (const auto& [parent, children] : families) {
        for (std::size_t first = 0; first < children.size(); ++first) {
            for (std::size_t second = first + 1; second < children.size(); ++second) {
                EXPECT_FALSE(children[first]->geometry().intersects(children[second]->geometry()))
                    << describe(children[first]) << " overlaps " << describe(children[second]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tour, Screens, ::testing::ValuesIn(ScreenTour::screen_names()),
                         [](const auto& test) { return test.param; });

// WCAG's relative luminance of an sRGB colour, and the contrast ratio of two of them.
double luminance(const QColor& color) {
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor& first, const QColor& second) {
    const double lighter = std::max(luminance(first), luminance(second));
    const double darker = std::min(luminance(first), luminance(second));
    return (lighter + 0.05) / (darker + 0.05);
}

// The colour that covers most of the area: what the text stands on.
QColor background_of(const QImage& screen, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[screen.pixel(x, y) | 0xff000000];
        }
    }
    return QColor::fromRgb(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first);
}

// A rectangle in the window's coordinates as the pixels of its image, scaled or not.
QRect in_pixels(const QRect& rect, const QImage& image) {
    const qreal ratio = image.devicePixelRatio();
    const QRect scaled(QPoint(qRound(rect.left() * ratio), qRound(rect.top() * ratio)),
                       QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)));
    return scaled & image.rect();
}

class Contrast : public ::testing::TestWithParam<std::string> {};

// The text of every screen, dialog and box against what it is drawn on, as the screen shows it.
TEST_P(Contrast, TextContrastsWithItsBackgroundAtLeastFourAndAHalfToOne) {
    QWidget* top = tour().show_screen(GetParam());
    const QImage screen = top->grab().toImage();
    for (QWidget* control : visible_controls(top)) {
        const auto* label = qobject_cast<QLabel*>(control);
        const auto* button = qobject_cast<QAbstractButton*>(control);
        const QString text = label ? label->text() : button->text();
        const bool in_panel = control->parentWidget()->inherits("TestOverridesPanel");
        if (text.isEmpty() || !control->isEnabled() ||
            (GetParam() == "overrides_panel" && !in_panel)) {
            continue;  // behind the panel lies the window, measured with the window
        }
        // A text scrolled out of view is not drawn: what is drawn in its place does not count,
        // nor do the few rows of one that the cards' edge cuts, mostly its rounded corners.
        const QRect visible = control->visibleRegion().boundingRect();
        if (visible.isEmpty() ||
            (scrolled_into_view_by(control) && visible.height() < control->height() / 3)) {
            continue;
        }
        const QRect drawn(control->mapTo(top, visible.topLeft()), visible.size());
        const QColor foreground = control->palette().color(control->foregroundRole());
        const QColor background = background_of(screen, in_pixels(drawn, screen));
        EXPECT_GE(contrast(foreground, background), 4.5)
            << describe(control) << ": " << foreground.name().toStdString() << " on "
            << background.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Tour, Contrast, ::testing::ValuesIn(ScreenTour::screen_names()),
                         [](const auto& test) { return test.param; });

// The progress bar's graphics as drawn on the installing screen: its fill, the failed fill and
// the still busy bar's stripes against the track, the track against the window around it.
TEST(ProgressBar, FillAndTrackStandOutAtLeastThreeToOneFromWhatTheyMeet) {
    QWidget* window = tour().show_screen("3_installing");
    auto* bar = window->findChild<ModernProgressBar*>("progressBar");
    ASSERT_NE(bar, nullptr);
    const test_support::MotionSetting reduced(true);
    for (const char* look : {"filling", "failed", "busy without motion"}) {
        const std::string name = look;
        if (name == "busy without motion") {
            bar->set_failed(false);
            bar->set_indeterminate();
        } else {
            bar->set_determinate();
            bar->set_failed(name == "failed");
            bar->set_value(40);
        }
        const QImage screen = window->grab().toImage();
        const QRect drawn = in_pixels(rect_in(bar, window), screen);
        const int middle = drawn.center().y();
        QColor fill = screen.pixelColor(drawn.left() + drawn.width() / 5, middle);
        QColor track = screen.pixelColor(drawn.left() + drawn.width() * 7 / 10, middle);
        if (name == "busy without motion") {
            // The lightest and the darkest stripe.
            for (int x = drawn.left(); x <= drawn.right(); ++x) {
                const QColor seen = screen.pixelColor(x, middle);
                fill = luminance(seen) > luminance(fill) ? seen : fill;
                track = luminance(seen) < luminance(track) ? seen : track;
            }
        }
        // What lies beside the bar: the row just above it, in the gap under the buttons.
        const int above = drawn.top() - qRound(2 * screen.devicePixelRatio());
        const QColor around =
            background_of(screen, QRect(drawn.left(), above, drawn.width(), 1) & screen.rect());
        EXPECT_GE(contrast(fill, track), 3.0)
            << look << ": " << fill.name().toStdString() << " on " << track.name().toStdString();
        EXPECT_GE(contrast(track, around), 3.0)
            << look << ": " << track.name().toStdString() << " on " << around.name().toStdString();
    }
}

// Pictures are drawn at the pixels of the screen they show on, not stretched from 100 %: a
// label's icon and a button's icon at the screen's device pixel ratio.
class Pictures : public ::testing::TestWithParam<std::string> {};

TEST_P(Pictures, EveryIconIsDrawnAtTheScreensPixelRatio) {
    QWidget* top = tour().show_screen(GetParam());
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != top) {
            continue;
        }
        const qreal ratio = widget->devicePixelRatioF();
        // A message box's own icon is Qt's, which has no picture larger than 32 pixels.
        const bool ours = !widget->objectName().startsWith(QLatin1String("qt_"));
        if (const auto* label = qobject_cast<QLabel*>(widget);
            ours && label && !label->pixmap().isNull()) {
            const QPixmap picture = label->pixmap();
            EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), ratio) << describe(label);
            EXPECT_TRUE(label->rect().contains(
                QRect(QPoint(0, 0), picture.deviceIndependentSize().toSize())))
                << describe(label);
        }
        if (const auto* button = qobject_cast<QAbstractButton*>(widget);
            button && !button->icon().isNull()) {
            const QPixmap picture = button->icon().pixmap(button->iconSize(), ratio);
            EXPECT_EQ(picture.size(), button->iconSize() * ratio) << describe(button);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tour, Pictures, ::testing::ValuesIn(ScreenTour::screen_names()),
                         [](const auto& test) { return test.param; });

// The pixels within a few of the widget's edges, inside and out, that its keyboard focus
// changes: the ring it draws.
int pixels_focus_changes(QWidget* widget, QWidget* top) {
    widget->clearFocus();
    const QImage unfocused = top->grab().toImage();
    widget->setFocus(Qt::TabFocusReason);
    const QImage focused = top->grab().toImage();
    const QRect outer = in_pixels(rect_in(widget, top).adjusted(-3, -3, 3, 3), focused);
    const QRect inner = in_pixels(rect_in(widget, top).adjusted(3, 3, -3, -3), focused);
    int changed = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            changed += !inner.contains(x, y) && focused.pixel(x, y) != unfocused.pixel(x, y);
        }
    }
    return changed;
}

class FocusRings : public ::testing::TestWithParam<std::string> {};

// Every control Tab reaches shows where the keyboard is: a ring that changes at least as many
// pixels as go once around it.
TEST_P(FocusRings, EveryControlTheKeyboardReachesShowsARingWhenFocused) {
    QWidget* top = tour().show_screen(GetParam());
    QApplication::setActiveWindow(top);
    auto* panel = top->findChild<TestOverridesPanel*>();
    const auto check_rings = [top](const QWidget* within) {
        for (QWidget* widget : within->findChildren<QWidget*>()) {
            if (!widget->isVisible() || !widget->isEnabled() || widget->window() != top ||
                !(widget->focusPolicy() & Qt::TabFocus)) {
                continue;
            }
            const int changed = pixels_focus_changes(widget, top);
            ASSERT_TRUE(widget->hasFocus()) << describe(widget);
            const QRect drawn = in_pixels(rect_in(widget, top), top->grab().toImage());
            EXPECT_GE(changed, 2 * (drawn.width() + drawn.height())) << describe(widget);
        }
    };
    if (panel && panel->isVisible()) {
        check_rings(panel);
        // With the developer's panel gone, the window's own controls, its heart button too.
        panel->hide();
    }
    check_rings(top);
}

INSTANTIATE_TEST_SUITE_P(Tour, FocusRings, ::testing::ValuesIn(ScreenTour::screen_names()),
                         [](const auto& test) { return test.param; });

// On any screen and at any scaling the window lies wholly in the screen's free area, with its
// title bar (to drag and close it) and Exit in view: at 100 % on a full HD screen with its
// 500 x 680 look, at 150 % on a laptop shrunk to the free area.
TEST(WindowPlacement, LiesWhollyInTheFreeAreaWithItsTitleBarAndExitInView) {
    for (const char* name :
         {"2_install_phase", "install_phase_without_wine_prefix", "3_installing", "4_ready"}) {
        QWidget* window = tour().show_screen(name);
        const QRect free_area = window->screen()->availableGeometry();
        EXPECT_TRUE(free_area.contains(window->frameGeometry()))
            << name << ": window " << window->frameGeometry().width() << " x "
            << window->frameGeometry().height() << " in " << free_area.width() << " x "
            << free_area.height();
        if (free_area.height() >= 680) {
            EXPECT_EQ(window->size(), QSize(500, 680)) << name;
        }
        for (const char* control : {"titleBar", "closeButton", "exitButton", "launchButton"}) {
            auto* widget = window->findChild<QWidget*>(control);
            if (!widget || !widget->isVisibleTo(window)) {
                continue;
            }
            const QRect on_screen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
            EXPECT_TRUE(free_area.contains(on_screen)) << name << ": " << control;
            EXPECT_TRUE(window->rect().contains(rect_in(widget, window)))
                << name << ": " << control;
        }
    }
}

// The sizes the code gives its texts are the sizes drawn: no sheet-wide size replaces them.
TEST(ScreenFonts, TheSizesSetInCodeAreTheSizesThatRender) {
    struct Expected {
        const char* screen;
        std::vector<const char*> path;  // object names from the screen down to the label
        double points;
    };
    const Expected cases[] = {
        {"2_install_phase", {"requirementsHeading"}, 16},
        {"2_install_phase", {"vcCard", "titleLabel"}, 13},
        {"2_install_phase", {"vcCard", "subtitleLabel"}, 11},
        {"2_install_phase", {"statusLabel"}, 11},
        {"2_install_phase", {"titleLabel"}, 11},
        {"4_ready", {"successPanel", "titleLabel"}, 24},
        {"4_ready", {"successPanel", "subtitleLabel"}, 14},
        {"admin_dialog", {"titleLabel"}, 16},
        {"admin_dialog", {"messageLabel"}, 11},
    };
    for (const Expected& expected : cases) {
        QObject* object = tour().show_screen(expected.screen);
        for (const char* name : expected.path) {
            object = object ? object->findChild<QObject*>(name) : nullptr;
        }
        auto* label = qobject_cast<QLabel*>(object);
        ASSERT_NE(label, nullptr) << expected.screen << " " << expected.path.back();
        EXPECT_NEAR(QFontInfo(label->font()).pointSizeF(), expected.points, 0.5)
            << expected.screen << " " << expected.path.back() << " renders at "
            << QFontInfo(label->font()).pixelSize() << " px";
    }
}

}  // namespace
}  // namespace vireth
