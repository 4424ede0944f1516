// The administrator gate at start-up, with the rights question and the shell's answer played
// through the privileges seams and the dialog driven as a user would.

#include "ui/admin_gate.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QLayout>
#include "engine/core/privileges.h"
#include "engine/core/utf8.h"
#include "platform/platform.h"
#include "support/log_reader.h"
#include "support/modal_driver.h"
#include "support/temp_dir.h"

#include "support/window_driver.h"
#include "ui/components/admin_dialog.h"
#include "ui/fatal_error.h"
#include "ui/resources/styles.h"

namespace vireth {
namespace {

using test_support::TempDir;
using test_support::when_shown;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

using Box = std::pair<std::string, std::string>;

class AdminGate : public ::testing::Test {
protected:
    void SetUp() override {
        // Logging has to start before the gate runs, because run_gate dereferences the logger.
        setup_logging(_base.path());
        _config = DEFAULT_CONFIG;
        set_admin_rights_probe([this] {
            ++_rights_questions;
            return platform::AdminQuery{_is_admin, {}, _rule, _remedy};
        });
        // Counts the request and starts nothing; the path and the arguments it is given are
        // ignored.
        set_elevated_starter([this](const std::filesystem::path&, std::string_view) {
            ++_relaunches;
            // ShellExecuteW's answer: above 32 when the start was handed over.
            return platform::ElevatedStart{_shell_answer > 32, _shell_answer};
        });
        set_startup_box_presenter([this](const std::string& title, const std::string& text) {
            _boxes.emplace_back(title, text);
        });
    }
    // The hooks hold a pointer to this fixture, and the log is written into _base. Both are let go
    // here, before the members are destroyed; a hook left in place would reach a dead object in
    // the next test that calls it.
    void TearDown() override {
        set_admin_rights_probe(nullptr);
        set_elevated_starter(nullptr);
        set_startup_box_presenter(nullptr);
        stop_logging();
    }
    bool run_gate() { return check_admin_privileges(_config, *get_logger()); }
    // A dialog shown by mistake is closed at the first turn of its loop, so the test fails
    // instead of waiting for a click.
    bool run_gate_expecting_no_dialog() {
        bool dialog_shown = false;
        // A timer of zero fires at the first turn of whichever event loop runs next: the dialog's
        // own, if the gate opens one by mistake, or else the wait below.
        QTimer::singleShot(0, [&dialog_shown] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<AdminDialog*>(widget);
                    dialog && dialog->isVisible()) {
                    dialog_shown = true;
                    dialog->reject();
                }
            }
        });
        const bool go_on = run_gate();
        // Without a dialog no event loop has run yet, and the timer still holds a reference to a
        // local variable. Waiting here lets it fire before that variable goes out of scope.
        QTest::qWait(20);
        EXPECT_FALSE(dialog_shown);
        return go_on;
    }
    std::vector<std::string> gate_messages() const {
        auto messages = test_support::log_messages(_base / LOG_FILE_NAME);
        // Drops the five entries that each log starts with, so tests can compare the gate's own
        // messages exactly.
        messages.erase(messages.begin(), messages.begin() + 5);  // the log header
        return messages;
    }

    TempDir _base;
    ConfigMap _config;
    // By default the user has no rights, so a test that changes nothing is led to the dialog.
    bool _is_admin = false;
    // Empty by default, like the remedy: the gate then logs no rule, and the dialog keeps its
    // usual text.
    std::string _rule;
    std::string _remedy;
    // Any value above 32 counts as a start handed over, so 42 is a success until a test sets a
    // lower one.
    std::intptr_t _shell_answer = 42;
    int _rights_questions = 0;
    int _relaunches = 0;
    std::vector<Box> _boxes;
};

TEST_F(AdminGate, TurnedOffInTheConfigurationAsksNothing) {
    _config["require_admin"] = false;
    EXPECT_TRUE(run_gate_expecting_no_dialog());
    // The setting is looked at first: the fixture's answer would be "no administrator", yet the
    // question is never put.
    EXPECT_EQ(_rights_questions, 0);
    EXPECT_THAT(gate_messages(), ElementsAre("INFO Admin check disabled in config"));
}

TEST_F(AdminGate, AnAdministratorGoesOnWithoutADialog) {
    _is_admin = true;
    EXPECT_TRUE(run_gate_expecting_no_dialog());
    EXPECT_THAT(gate_messages(), ElementsAre("INFO Running with administrator privileges"));
}

struct DeclineCase {
    const char* name;
    std::function<void(AdminDialog*)> decline;
};

// AdminGate already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class AdminGateDecline : public AdminGate, public ::testing::WithParamInterface<DeclineCase> {};

TEST_P(AdminGateDecline, EndsTheRunWithoutRelaunching) {
    // Has to be arranged before the gate runs, because run_gate does not return until the dialog
    // has been answered.
    when_shown<AdminDialog>(GetParam().decline);
    EXPECT_FALSE(run_gate());
    EXPECT_EQ(_relaunches, 0);
    EXPECT_THAT(_boxes, IsEmpty());
    EXPECT_THAT(gate_messages(), ElementsAre("WARNING Not running with administrator privileges",
                                             "INFO User chose to exit"));
}

// Escape, the button and closing the window must all count as a refusal and leave the same two log
// lines.
INSTANTIATE_TEST_SUITE_P(
    Ways, AdminGateDecline,
    ::testing::Values(
        DeclineCase{"Escape", [](AdminDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
        DeclineCase{"ExitButton",
                    [](AdminDialog* dialog) {
                        test_support::child<QPushButton>(*dialog, "exitButton")->click();
                    }},
        DeclineCase{"Closed", [](AdminDialog* dialog) { dialog->close(); }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(AdminGate, AHandedOverRelaunchEndsThisRun) {
    when_shown<AdminDialog>([](AdminDialog* dialog) {
        test_support::child<QPushButton>(*dialog, "relaunchButton")->click();
    });
    // False although the relaunch worked: the gate's answer is whether this process goes on, and
    // the new instance takes its place.
    EXPECT_FALSE(run_gate());
    EXPECT_EQ(_relaunches, 1);
    EXPECT_THAT(_boxes, IsEmpty());
    EXPECT_THAT(gate_messages(),
                ElementsAre("WARNING Not running with administrator privileges",
                            "INFO User requested relaunch as administrator",
                            "INFO Attempting to relaunch as administrator: " +
                                path_to_utf8(platform::executable_path()),
                            "INFO Successfully initiated relaunch as administrator",
                            "INFO Relaunch initiated successfully, exiting current instance"));
}

TEST_F(AdminGate, ARefusedElevationShowsTheRelaunchFailedBox) {
    _shell_answer = 5;  // SE_ERR_ACCESSDENIED: the user declined the elevation prompt
    when_shown<AdminDialog>([](AdminDialog* dialog) {
        test_support::child<QPushButton>(*dialog, "relaunchButton")->click();
    });
    EXPECT_FALSE(run_gate());
    // Two error lines are expected, the first with the shell's code and the second without it.
    EXPECT_THAT(gate_messages(),
                ElementsAre("WARNING Not running with administrator privileges",
                            "INFO User requested relaunch as administrator",
                            "INFO Attempting to relaunch as administrator: " +
                                path_to_utf8(platform::executable_path()),
                            "ERROR Failed to relaunch as administrator (error code: 5)",
                            "ERROR Failed to relaunch as administrator"));
    EXPECT_THAT(_boxes, ElementsAre(Box{"Relaunch Failed",
                                        "Failed to relaunch as administrator.\n\n"
                                        "Please manually run the installer by right-clicking\n"
                                        "and selecting 'Run as administrator'."}));
}

// Linux: the rights are those over the user's Wine prefix, which no elevated instance could
// use, so the dialog says what to do and offers only "Exit".
TEST_F(AdminGate, ARemedyTakesThePlaceOfTheRelaunch) {
    _rule = "this user cannot write /p/system.reg of the Wine prefix /p (Permission denied)";
    _remedy = "Use a prefix of your own.";
    QString message;
    // Starts as true so that the test fails if the dialog never appears and the lambda below is
    // not run.
    bool relaunch_offered = true;
    when_shown<AdminDialog>([&](AdminDialog* dialog) {
        message = test_support::child<QLabel>(*dialog, "messageLabel")->text();
        // Read while the dialog is open. Once it has closed, isVisible is false for every child,
        // and the check would pass even for a button that had been offered.
        relaunch_offered = test_support::child<QPushButton>(*dialog, "relaunchButton")->isVisible();
        test_support::child<QPushButton>(*dialog, "exitButton")->click();
    });
    EXPECT_FALSE(run_gate());
    EXPECT_EQ(message, "Use a prefix of your own.");
    EXPECT_FALSE(relaunch_offered);
    EXPECT_EQ(_relaunches, 0);
    EXPECT_THAT(_boxes, IsEmpty());
    // The rule and the remedy are logged ahead of the usual warning, the remedy as a warning of
    // its own.
    EXPECT_THAT(gate_messages(), ElementsAre("INFO Administrator rule: " + _rule,
                                             "WARNING Use a prefix of your own.",
                                             "WARNING Not running with administrator privileges",
                                             "INFO User chose to exit"));
}

#ifndef _WIN32
TEST_F(AdminGate, OnLinuxARelaunchIsNeverReportedAsStarted) {
    set_elevated_starter(nullptr);  // the platform's own
    _remedy = "Use a prefix of your own.";
    // As if the button were offered.
    when_shown<AdminDialog>([](AdminDialog* dialog) {
        // click() works on an enabled button even when it is hidden, which lets the test take a
        // path the dialog does not offer.
        test_support::child<QPushButton>(*dialog, "relaunchButton")->click();
    });
    EXPECT_FALSE(run_gate());
    const auto messages = gate_messages();
    // 31 is not above 32, so it falls on the failure side of the ShellExecuteW rule.
    EXPECT_THAT(messages, Contains("ERROR Failed to relaunch as administrator (error code: 31)"));
    EXPECT_THAT(messages, Not(Contains("INFO Successfully initiated relaunch as administrator")));
    // With a remedy set, the box gives that text in place of the advice to right-click the
    // installer.
    EXPECT_THAT(_boxes, ElementsAre(Box{"Relaunch Failed",
                                        "Failed to relaunch as administrator."
                                        "\n\nUse a prefix of your own."}));
}
#endif

// ---------------------------------------------------------------------------------------------
// The dialog itself.

using test_support::child;

TEST(AdminDialog, IsAFramelessModalWarningAboveOtherWindows) {
    AdminDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Administrator Privileges Required");
    EXPECT_TRUE(dialog.isModal());
    // As wide as ever, as tall as its content.
    EXPECT_EQ(dialog.minimumWidth(), 500);
    EXPECT_EQ(dialog.maximumWidth(), 500);
    // Equal limits mean a fixed height, as the equal widths above mean a fixed width.
    EXPECT_EQ(dialog.minimumHeight(), dialog.maximumHeight());
    // The message wraps, so the height it needs depends on the width. This asks the layout what
    // 500 pixels require and makes sure no text is cut off.
    EXPECT_GE(dialog.height(), dialog.layout()->totalHeightForWidth(500));
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::Dialog));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // The application's sheet, since the window that would carry it does not exist yet.
    EXPECT_EQ(dialog.styleSheet(), get_stylesheet());

    EXPECT_EQ(child<QLabel>(dialog, "iconLabel")->size(), QSize(64, 64));
    EXPECT_EQ(child<QLabel>(dialog, "iconLabel")->pixmap().size(), QSize(64, 64));
    EXPECT_EQ(child<QLabel>(dialog, "titleLabel")->text(), "Administrator Privileges Required");
    EXPECT_EQ(child<QLabel>(dialog, "titleLabel")->font().pointSize(), 16);
    EXPECT_TRUE(child<QLabel>(dialog, "titleLabel")->font().bold());
    EXPECT_EQ(child<QLabel>(dialog, "messageLabel")->text(),
              "This installer should be run with administrator privileges\n"
              "to correctly install system components (VC++ and DirectX)\n"
              "and write game files.\n\n"
              "Please close and relaunch Vireth Installer by choosing\n"
              "\"Run as administrator\".");
    EXPECT_EQ(child<QLabel>(dialog, "messageLabel")->font().pointSize(), 11);
    EXPECT_TRUE(child<QLabel>(dialog, "messageLabel")->wordWrap());

    EXPECT_EQ(child<ModernButton>(dialog, "exitButton")->text(), "Exit");
    EXPECT_EQ(child<ModernButton>(dialog, "exitButton")->variant(), "destructive");
    EXPECT_EQ(child<ModernButton>(dialog, "exitButton")->minimumSize(), QSize(140, 44))
        << "the sheet's 44-pixel button height beats the 40 set in code";
    EXPECT_EQ(child<ModernButton>(dialog, "relaunchButton")->text(), "Relaunch as Administrator");
    EXPECT_EQ(child<ModernButton>(dialog, "relaunchButton")->variant(), "primary");
    EXPECT_EQ(child<ModernButton>(dialog, "relaunchButton")->minimumSize(), QSize(220, 44));
    // Before any click the answer is no, so a dialog that is merely closed does not ask for a
    // relaunch.
    EXPECT_FALSE(dialog.should_relaunch());
}

TEST(AdminDialog, RelaunchAcceptsAndExitRejects) {
    AdminDialog dialog;
    // show() is enough, with no event loop, because click() calls the connected slots directly.
    dialog.show();
    child<ModernButton>(dialog, "relaunchButton")->click();
    EXPECT_TRUE(dialog.should_relaunch());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Accepting has hidden the dialog, so it is shown again. Using the same object twice checks
    // that Exit takes back the earlier wish to relaunch instead of leaving it set.
    dialog.show();
    child<ModernButton>(dialog, "exitButton")->click();
    EXPECT_FALSE(dialog.should_relaunch());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace vireth
