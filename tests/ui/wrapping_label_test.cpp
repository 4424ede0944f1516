/*
 * Compares the heights a WrappingLabel gives with those of a word-wrapping QLabel, before and
 * after one change made to both. The plain label supplies the expected values, so no pixel heights
 * are fixed here.
 */
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

#include "ui/components/wrapping_label.h"
#include "ui/resources/styles.h"

namespace vireth {
namespace {

// 60 comes back after 470, so a height kept from another width would show.
constexpr int WIDTHS[] = {60, 120, 200, 470, 60};
// Words enough to wrap differently at each of the widths.
constexpr const char* CARD_TEXT = "VC++ runtime not found. Download: 24.6 MB";

struct Change {
    const char* name;
    // Takes the base class, so one function changes both labels; QLabel's setters are not virtual,
    // so these calls reach QLabel's own.
    std::function<void(QLabel&)> make;
};

// Whatever changed since the label last answered, it answers as a plain label set up the same
// way would: a remembered height never outlives what it was measured for.
class WrappingLabelChange : public ::testing::TestWithParam<Change> {
protected:
    WrappingLabelChange() { _window.setStyleSheet(get_stylesheet()); }
    QWidget _window;
};

TEST_P(WrappingLabelChange, AnswersAsAPlainLabelAfterIt) {
    // Both labels die before the fixture's window, which therefore never deletes these stack
    // objects as its children.
    WrappingLabel remembering(QString::fromLatin1(CARD_TEXT), &_window);
    QLabel plain(QString::fromLatin1(CARD_TEXT), &_window);
    plain.setWordWrap(true);
    for (const int width : WIDTHS) {
        // This pass also gives the label heights to remember; a mismatch already here would make
        // the second pass meaningless, hence ASSERT.
        ASSERT_EQ(remembering.heightForWidth(width), plain.heightForWidth(width)) << width;
    }
    GetParam().make(remembering);
    GetParam().make(plain);
    for (const int width : WIDTHS) {
        EXPECT_EQ(remembering.heightForWidth(width), plain.heightForWidth(width)) << width;
    }
}

// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, WrappingLabelChange,
    ::testing::Values(
        Change{"text",
               [](QLabel& label) {
                   label.setText(QStringLiteral(
                       "Missing: d3dx9_29.dll, d3dx9_30.dll, d3dx9_31.dll (and 14 more)"));
               }},
        Change{"font",
               [](QLabel& label) {
                   QFont larger = label.font();
                   larger.setPixelSize(30);
                   label.setFont(larger);
               }},
        Change{"margins", [](QLabel& label) { label.setContentsMargins(20, 0, 20, 0); }},
        Change{"margin", [](QLabel& label) { label.setMargin(9); }},
        Change{"indent", [](QLabel& label) { label.setIndent(25); }},
        Change{"style_sheet",
               [](QLabel& label) { label.setStyleSheet("QLabel { padding: 0 30px; }"); }},
        Change{"nothing", [](QLabel&) {}}),
    [](const ::testing::TestParamInfo<Change>& change) { return std::string(change.param.name); });

}  // namespace
}  // namespace vireth
