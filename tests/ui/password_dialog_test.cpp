/*
 * Drives PasswordDialog on its own, without a parent window, and checks which text it accepts, how
 * it shows a refusal and how the keyboard works it. The tests find the dialog's widgets by object
 * name and mostly enter text through attempt, which fills the field and clicks OK. The outcome is
 * read back from result(), isVisible() and the field's "tone" property, and from a grabbed pixel
 * where the drawn colour matters.
 */
#include "ui/components/password_dialog.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "support/widget_testing.h"
#include "support/window_driver.h"
#include "ui/resources/styles.h"

namespace vireth {
namespace {

using test_support::child;
using test_support::process_events_until;

QLineEdit* field(const PasswordDialog& dialog) {
    return child<QLineEdit>(dialog, "passwordField");
}

// Reads the property behind the look, not the look itself, so it answers even in the tests that
// set no stylesheet. A property never set reads as an empty string, which counts as no error.
bool shows_error_style(const PasswordDialog& dialog) {
    return field(dialog)->property("tone").toString() == "error";
}

// The colour the field's frame is drawn in, halfway down its left edge.
QColor frame_color(const PasswordDialog& dialog) {
    // grab() renders the field at the moment of the call, so no paint event has to be awaited. For
    // the field's height of 40 the pixel read is (1, 20), away from the corners.
    QLineEdit* line = field(dialog);
    return line->grab().toImage().pixelColor(1, line->height() / 2);
}

// SHA-256 of "abc" (FIPS 180-2, appendix B.1).
const QString ABC_DIGEST =
    QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

// click() runs the button's handlers before it returns, so callers check the outcome on the next
// line without processing events.
void attempt(PasswordDialog& dialog, const QString& text) {
    field(dialog)->setText(text);
    child<ModernButton>(dialog, "okButton")->click();
}

TEST(PasswordDialog, IsBuiltAsASmallFramelessPrompt) {
    PasswordDialog dialog(nullptr, ABC_DIGEST);
    EXPECT_EQ(dialog.windowTitle(), "Developer Access");
    EXPECT_TRUE(dialog.isModal());
    // As wide as ever, as tall as its content.
    EXPECT_EQ(dialog.minimumWidth(), 350);
    EXPECT_EQ(dialog.maximumWidth(), 350);
    EXPECT_EQ(dialog.minimumHeight(), dialog.maximumHeight());
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(child<QLabel>(dialog, "titleLabel")->text(), "Enter Developer Password");
    EXPECT_EQ(child<QLabel>(dialog, "titleLabel")->font().pointSize(), 14);
    EXPECT_EQ(field(dialog)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field(dialog)->placeholderText(), "Password");
    EXPECT_EQ(field(dialog)->height(), 40);
    EXPECT_FALSE(shows_error_style(dialog));
    EXPECT_EQ(child<ModernButton>(dialog, "cancelButton")->variant(), "secondary");
    EXPECT_EQ(child<ModernButton>(dialog, "okButton")->variant(), "primary");
    dialog.show();
    // Focus arrives with the events that follow show(), so it is waited for.
    EXPECT_TRUE(process_events_until([&] { return field(dialog)->hasFocus(); }));
}

// The name becomes the last part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
struct AttemptCase {
    const char* name;
    QString digest;
    QString typed;
    bool accepted;
};

class PasswordAttempt : public ::testing::TestWithParam<AttemptCase> {};

TEST_P(PasswordAttempt, AcceptsOnlyTheTextWhoseDigestMatches) {
    const AttemptCase& c = GetParam();
    PasswordDialog dialog(nullptr, c.digest);
    dialog.show();
    attempt(dialog, c.typed);
    EXPECT_EQ(dialog.isVisible(), !c.accepted);
    // Rejected is also what result() gives before any decision, so for a refusal it is the
    // visibility check above that proves the dialog stayed open.
    EXPECT_EQ(dialog.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_TRUE(field(dialog)->text().isEmpty()) << "the typed text is not kept";
    EXPECT_EQ(shows_error_style(dialog), !c.accepted);
}

// The digest is compared without regard to case, while the typed text is hashed exactly as typed.
// With an empty digest even empty text is refused, so a missing setting never opens the dialog.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordAttempt,
    ::testing::Values(
        AttemptCase{"Correct", ABC_DIGEST, "abc", true},
        AttemptCase{"UpperCaseDigest", ABC_DIGEST.toUpper(), "abc", true},
        AttemptCase{"Wrong", ABC_DIGEST, "abd", false},
        AttemptCase{"BlanksAreNotTrimmed", ABC_DIGEST, " abc ", false},
        // SHA-256 of the UTF-8 bytes of "pässwörd"
        AttemptCase{"Utf8", "46970bef70aced8123f0d5d094717e2a5cd412041e03b26376049fe65b2834a4",
                    QStringLiteral("p\u00e4ssw\u00f6rd"), true},
        AttemptCase{"NoDigestAcceptsNothing", "", "", false},
        AttemptCase{"NoDigestNotEvenAnything", "", "abc", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PasswordDialog, AWrongAttemptShowsTheErrorStyleForASecondAndStaysOpen) {
    PasswordDialog dialog(nullptr, ABC_DIGEST);
    dialog.setStyleSheet(get_stylesheet());  // the window's, which reaches it in the installer
    dialog.show();
    const QColor focus_ring = QColor(color_text("indigo_400"));
    // The focus colour has to be on screen before the attempt, or its return at the end would
    // prove nothing.
    EXPECT_TRUE(process_events_until([&] { return frame_color(dialog) == focus_ring; }));
    attempt(dialog, "nope");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(shows_error_style(dialog));
    EXPECT_EQ(frame_color(dialog), QColor(color_text("error")));
    EXPECT_TRUE(process_events_until([&] { return !shows_error_style(dialog); }, 3000));
    // Qt does not restyle a widget just because a property changed, so the pixel is checked as
    // well as the property.
    EXPECT_EQ(frame_color(dialog), focus_ring);
    attempt(dialog, "abc");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(PasswordDialog, ADialogDiscardedRightAfterAWrongAttemptIsLeftAlone) {
    QPointer<PasswordDialog> dialog = new PasswordDialog(nullptr, ABC_DIGEST);
    dialog->show();
    attempt(*dialog, "nope");
    dialog->reject();
    // QPointer turns null at this delete. The wait below outlasts the pending restyle, so a
    // callback that still used the dialog would run within this test.
    delete dialog;
    // The restyle would have come 1000 ms after the attempt.
    QTest::qWait(PasswordDialog::ERROR_STYLE_MS + 300);
    EXPECT_TRUE(dialog.isNull());
}

TEST(PasswordDialog, ReturnRunsTheOkAction) {
    PasswordDialog dialog(nullptr, ABC_DIGEST);
    dialog.show();
    field(dialog)->setText("abc");
    // The key goes to the field, not to the button, as when a player types and presses Return.
    QTest::keyClick(field(dialog), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(PasswordDialog, ReturnAfterAWrongPasswordKeepsTheDialogOpenWithItsErrorStyle) {
    PasswordDialog dialog(nullptr, ABC_DIGEST);
    dialog.show();
    field(dialog)->setText("nope");
    QTest::keyClick(field(dialog), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(shows_error_style(dialog));
    EXPECT_TRUE(field(dialog)->text().isEmpty());
    field(dialog)->setText("abc");
    QTest::keyClick(field(dialog), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(PasswordDialog, ReturnOnAFocusedButtonPressesThatButton) {
    PasswordDialog dialog(nullptr, ABC_DIGEST);
    dialog.show();
    // The text is the right password on purpose: had Return run OK instead of Cancel, the result
    // would be Accepted.
    field(dialog)->setText("abc");
    auto* cancel = child<ModernButton>(dialog, "cancelButton");
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace vireth
