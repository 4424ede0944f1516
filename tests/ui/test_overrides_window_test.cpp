// The developer overrides as the window applies them: the window runs from a temporary base
// directory whose config.json turns them on, and check results are handed to it directly once
// its own first check has come in.

#include "ui/installer_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "support/check_results.h"
#include "support/log_reader.h"
#include "support/modal_driver.h"
#include "support/temp_dir.h"
#include "support/widget_testing.h"
#include "support/window_driver.h"
#include "ui/components/check_card.h"
#include "ui/components/download_stats.h"
#include "ui/components/modern_button.h"
#include "ui/components/modern_progress.h"
#include "ui/components/password_dialog.h"
#include "ui/components/success_panel.h"
#include "ui/components/test_overrides_panel.h"

namespace vireth {
namespace {

using test_support::CheckCounter;
using test_support::child;
using test_support::process_events_until;
using test_support::TempDir;
using test_support::when_shown;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Fixes the architecture at OK, so that a test varies just the three requirements that an override
// can name.
CheckResults results_with(CheckStatus vcruntime, CheckStatus directx, CheckStatus game_files) {
    return test_support::four_results(CheckStatus::OK, vcruntime, directx, game_files);
}

// Each entry as "key: Status: details", for readable comparisons.
std::vector<std::string> texts(const CheckResults& results) {
    std::vector<std::string> lines;
    for (const Requirement requirement : ALL_REQUIREMENTS) {
        lines.push_back(std::string(requirement_info(requirement).key) + ": " +
                        results[requirement].text());
    }
    return lines;
}

// Asks the card's own formatter for the expected text. The tests thus check which status and
// details reached the card, without repeating its wording.
QString subtitle_of(Requirement requirement, CheckStatus status, const char* details) {
    return CheckCard::subtitle_for(&requirement_info(requirement).card, status,
                                   QString::fromUtf8(details));
}

// Holds the window's checks at their first step while `held` is set.
std::atomic<bool> g_checks_held{false};

// Gives each test a window over its own base directory, with a fixed architecture answer and a log
// file to read back. Tests hand results to the window's session, work the panel through the
// helpers below, then look at the phase, the cards and the log.
class OverridesWindow : public ::testing::Test {
protected:
    // One test calls this a second time to get a window whose check is held, so each step here has
    // to work when repeated.
    void SetUp() override {
        // Installed before the window exists, because the window starts its first check by itself.
        // The probe waits on another thread than the test, which is why the flag it polls is
        // atomic.
        set_architecture_probe([] {
            while (g_checks_held.load()) {
                QThread::msleep(5);
            }
            return ArchitectureFacts{"AMD64", 64};
        });
        // SHA-256 of "abc".
        test_support::write_file(_base / "config.json", R"({
            "enable_test_overrides": true,
            "developer_password_sha256":
                "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
        })");
        // Logging starts before the window does, so the messages the tests look for land in the
        // log file of this base directory.
        setup_logging(_base.path());
        _window = test_support::window_for(_base.path());
        // Attached straight after the window is made, so that its first check is counted.
        _checks = std::make_unique<CheckCounter>(*_window);
        // The window's own first check must be in before results are handed to it, or its late
        // arrival would replace them.
        if (!g_checks_held) {
            ASSERT_TRUE(_checks->wait_for(1));
        }
    }
    void TearDown() override {
        // Cleared before the window goes: a check still inside the probe's loop can end only once
        // the flag is false. The probe is reset and the log stopped after the window, which uses
        // both.
        g_checks_held = false;
        _window.reset();
        set_architecture_probe({});
        stop_logging();
    }

    // Presses the developer button's action and answers the password dialog.
    void open_panel(const QString& password = "abc") {
        // Arranged before the click, because the dialog opens and has to be answered while click()
        // is still running; callers look for the panel as soon as this returns.
        when_shown<PasswordDialog>([password](PasswordDialog* dialog) {
            child<QLineEdit>(*dialog, "passwordField")->setText(password);
            // The text decides the button: "abc", whose digest is in the config, presses OK, and
            // any other text is typed and then cancelled.
            child<QPushButton>(*dialog, password == "abc" ? "okButton" : "cancelButton")->click();
        });
        child<QPushButton>(*_window, "developerButton")->click();
    }
    // Gives null until access has been granted once, since the panel is created on demand.
    TestOverridesPanel* find_panel() const {
        return _window->findChild<TestOverridesPanel*>("testOverridesPanel");
    }
    // Call this, and the helpers built on it, only after an open_panel that was granted; before
    // that there is no panel to dereference.
    TestOverridesPanel& panel() { return *find_panel(); }
    void choose(const char* choice) { child<QRadioButton>(panel(), choice)->click(); }
    CheckCard& card(const char* name) { return *child<CheckCard>(*_window, name); }
    // Whether it shows once the window does.
    bool shown(const char* name) const { return child(*_window, name)->isVisibleTo(_window.get()); }
    // In the window's own coordinates, like the panel's pos(). The integer division drops half a
    // pixel: a window 901 wide and the panel's 400 give x = 250.
    QPoint centred_panel_position() {
        return {(_window->width() - panel().width()) / 2,
                (_window->height() - panel().height()) / 2};
    }

    std::vector<std::string> override_messages() const {
        std::vector<std::string> lines;
        for (const std::string& message : test_support::log_messages(_base / LOG_FILE_NAME)) {
            // rfind with position 0 is a prefix test. It accepts both wordings, "Test override:
            // ..." and "Test override cleared ...".
            if (message.rfind("INFO Test override", 0) == 0) {
                lines.push_back(message);
            }
        }
        return lines;
    }
    std::vector<std::string> messages() const {
        return test_support::log_messages(_base / LOG_FILE_NAME);
    }

    // Declared first and so destroyed last: the directory outlives the window and the counter.
    TempDir _base;
    std::unique_ptr<InstallerWindow> _window;
    std::unique_ptr<CheckCounter> _checks;
};

TEST_F(OverridesWindow, ForcingDirectXLeavesTheReadyPhaseAndAutoReturnsToIt) {
    InstallerWindow& window = *_window;
    window.session().report_check_results(
        results_with(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK));
    ASSERT_EQ(window.phase(), UIPhase::READY_PHASE);
    open_panel();
    ASSERT_NE(find_panel(), nullptr);
    EXPECT_FALSE(panel().isHidden());
    EXPECT_EQ(panel().pos(), centred_panel_position());

    choose("directxForceMissing");
    EXPECT_EQ(window.phase(), UIPhase::INSTALL_PHASE);
    // The card has to follow the override as well as the phase, with details that tell a forced
    // status from a real one.
    EXPECT_EQ(card("dxCard").status_pill()->status(), "MISSING");
    EXPECT_EQ(card("dxCard").subtitle_label()->text(),
              subtitle_of(Requirement::DIRECTX, CheckStatus::MISSING, OVERRIDE_DETAILS));
    EXPECT_EQ(card("vcCard").status_pill()->status(), "OK");
    // The install phase as a check shows it, the progress bar and the statistics included, so
    // that the next install shows its progress.
    for (const char* name :
         {"requirementsCard", "buttonContainer", "autoInstallButton", "installDxButton",
          "exitButton", "statusLabel", "progressBar", "downloadStats"}) {
        EXPECT_TRUE(shown(name)) << name;
    }
    for (const char* name : {"successPanel", "installVcButton", "downloadClientButton"}) {
        EXPECT_FALSE(shown(name)) << name;
    }
    EXPECT_EQ(child<QLabel>(window, "statusLabel")->text(),
              "Some requirements are missing. Use the buttons above to install.");
    // A single change logs a line for each of the three rows, including those that did not change.
    EXPECT_THAT(override_messages(), ElementsAre("INFO Test override cleared for vcruntime",
                                                 "INFO Test override: directx forced to MISSING",
                                                 "INFO Test override cleared for game_files"));

    choose("directxAuto");
    EXPECT_EQ(window.phase(), UIPhase::READY_PHASE);
    EXPECT_FALSE(shown("requirementsCard"));
    EXPECT_TRUE(shown("successPanel"));
    EXPECT_EQ(card("dxCard").status_pill()->status(), "OK");
    // Two changes with three lines each.
    EXPECT_EQ(override_messages().size(), 6u);
}

// The panel is modal while it shows: Tab walks its choices and its button only, and Escape
// closes it (not the window), handing the window back whole.
TEST_F(OverridesWindow, TabStaysInThePanelAndEscapeClosesIt) {
    InstallerWindow& window = *_window;
    window.show();
    window.activateWindow();
    // Focus and key handling need a window that is really active, which is why this test shows it
    // while others query a hidden one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.session().report_check_results(
        results_with(CheckStatus::MISSING, CheckStatus::OK, CheckStatus::OK));
    open_panel();
    ASSERT_TRUE(panel().isVisible());
    // Twelve presses are more than the six choices and the button, so the focus has to wrap round
    // inside the panel at least once.
    for (int press = 0; press < 12; ++press) {
        QWidget* focused = window.focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(panel().isAncestorOf(focused))
            << "Tab reached " << focused->objectName().toStdString();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // The key goes to the focused widget in the panel and has to be handled before it reaches the
    // window, which must stay open.
    QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(child(window, "autoInstallButton")->isEnabled());
    // The focus must return to a usable widget of the window and not stay with the hidden panel.
    EXPECT_EQ(window.focusWidget(), child(window, "autoInstallButton"));
}

TEST_F(OverridesWindow, ForcingARequirementThatIsReallyMissingChangesNothing) {
    InstallerWindow& window = *_window;
    const CheckResults real = results_with(CheckStatus::MISSING, CheckStatus::OK, CheckStatus::OK);
    window.session().report_check_results(real);
    ASSERT_EQ(window.phase(), UIPhase::INSTALL_PHASE);
    open_panel();

    choose("vcruntimeForceMissing");
    EXPECT_EQ(window.phase(), UIPhase::INSTALL_PHASE);
    EXPECT_EQ(card("vcCard").status_pill()->status(), "MISSING");
    // The details remain those of the check itself; OVERRIDE_DETAILS here would mean that a real
    // finding had been overwritten.
    EXPECT_EQ(card("vcCard").subtitle_label()->text(),
              subtitle_of(Requirement::VC_RUNTIME, CheckStatus::MISSING, "Not installed"));
    EXPECT_TRUE(shown("installVcButton"));
    EXPECT_FALSE(shown("installDxButton"));
    EXPECT_FALSE(shown("downloadClientButton"));
    // The choice is logged as forced although it made no difference to the result.
    EXPECT_THAT(override_messages(), ElementsAre("INFO Test override: vcruntime forced to MISSING",
                                                 "INFO Test override cleared for directx",
                                                 "INFO Test override cleared for game_files"));
}

// The rule itself, without widgets: only a met requirement can be forced, the order stays.
TEST(OverrideRule, ForcesOnlyMetRequirementsAndKeepsTheOrder) {
    // VC++ is OK and forced, so it turns missing with the override's details. DirectX is forced
    // too but already missing, so it keeps the DLL name its check found. The game files are on
    // auto and pass through.
    const CheckResults real = results_with(CheckStatus::OK, CheckStatus::MISSING, CheckStatus::OK);
    const OverrideMap overrides = {{Requirement::VC_RUNTIME, OverrideMode::FORCE_MISSING},
                                   {Requirement::DIRECTX, OverrideMode::FORCE_MISSING},
                                   {Requirement::GAME_FILES, OverrideMode::AUTO}};
    EXPECT_THAT(
        texts(apply_overrides(real, overrides)),
        ElementsAre("architecture: OK: AMD64",
                    std::string("vcruntime: Missing: ") + OVERRIDE_DETAILS,
                    "directx: Missing: Missing: d3dx9_43.dll", "game_files: OK: Found: main.exe"));
    // A requirement without an entry in the map counts as auto, so an empty map returns the
    // results unchanged.
    EXPECT_EQ(texts(apply_overrides(real, {})), texts(real));
    CheckResults errors = real;
    // With VC++ in error and DirectX missing, neither forced entry is OK any more, so the same
    // overrides now change nothing at all.
    errors[Requirement::VC_RUNTIME] = {CheckStatus::ERROR, "no registry"};
    EXPECT_EQ(texts(apply_overrides(errors, overrides)), texts(errors)) << "a failure stays";
}

TEST_F(OverridesWindow, AChangeBeforeTheFirstCheckIsIgnored) {
    // A window whose first check is still running.
    _window.reset();
    // Set before SetUp runs, so that the new window's first check stops in the probe and SetUp
    // does not wait for it.
    g_checks_held = true;
    SetUp();
    InstallerWindow& window = *_window;
    open_panel();
    ASSERT_EQ(window.phase(), UIPhase::SYSTEM_CHECK);
    // Remembered for comparison, so the test does not depend on what a card shows while its check
    // is running.
    const QString dx_status = card("dxCard").status_pill()->status();

    choose("directxForceMissing");
    // The panel records the choice even though the window has no results yet to apply it to.
    EXPECT_THAT(panel().get_overrides(),
                Contains(Pair(Requirement::DIRECTX, OverrideMode::FORCE_MISSING)));
    EXPECT_EQ(window.phase(), UIPhase::SYSTEM_CHECK);
    EXPECT_EQ(card("dxCard").status_pill()->status(), dx_status);
    EXPECT_THAT(override_messages(), IsEmpty());

    // The check that then completes decides by the forced result.
    g_checks_held = false;
    // The released check reports what it finds on this machine, so it is let in first and known
    // results are handed over after it.
    ASSERT_TRUE(_checks->wait_for(1));
    window.session().report_check_results(
        results_with(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK));
    EXPECT_EQ(window.phase(), UIPhase::INSTALL_PHASE);
    EXPECT_TRUE(shown("installDxButton"));
    // After a check the phase and the cards differ: the phase follows the forced result, the card
    // the real one. A change in the panel, by contrast, updates the card as well.
    EXPECT_EQ(card("dxCard").status_pill()->status(), "OK") << "a check shows the real results";
}

TEST_F(OverridesWindow, ThePanelOpenedTwiceKeepsItsChoices) {
    InstallerWindow& window = *_window;
    window.session().report_check_results(
        results_with(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK));
    open_panel();
    // Kept to show by its address that the second opening brings back the same panel and not a new
    // one with equal choices.
    TestOverridesPanel* first = find_panel();
    choose("vcruntimeForceMissing");
    choose("directxForceMissing");
    child<QPushButton>(panel(), "closeButton")->click();
    EXPECT_TRUE(panel().isHidden());
    EXPECT_EQ(window.phase(), UIPhase::INSTALL_PHASE) << "hidden, the overrides still hold";

    open_panel();
    EXPECT_EQ(find_panel(), first);
    EXPECT_FALSE(panel().isHidden());
    // The position is compared again on reopening, since the panel must be centred each time it is
    // shown.
    EXPECT_EQ(panel().pos(), centred_panel_position());
    EXPECT_TRUE(child<QRadioButton>(panel(), "vcruntimeForceMissing")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(panel(), "directxForceMissing")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(panel(), "game_filesAuto")->isChecked());
    EXPECT_THAT(panel().get_overrides(),
                ElementsAre(Pair(Requirement::VC_RUNTIME, OverrideMode::FORCE_MISSING),
                            Pair(Requirement::DIRECTX, OverrideMode::FORCE_MISSING),
                            Pair(Requirement::GAME_FILES, OverrideMode::AUTO)));
    // The password is asked for on each opening, even when the panel already exists, so access is
    // granted twice.
    const auto all = messages();
    EXPECT_EQ(std::count(all.begin(), all.end(),
                         "INFO Developer access granted - showing test overrides"),
              2);
}

TEST_F(OverridesWindow, CancelDeniesAccessAndCreatesNoPanel) {
    // Any text but "abc" makes the helper press Cancel, so this covers a dismissed dialog, which
    // is logged with the same message as a wrong password.
    open_panel("wrong");
    EXPECT_EQ(find_panel(), nullptr);
    const auto all = messages();
    EXPECT_EQ(
        std::count(all.begin(), all.end(), "INFO Developer access denied - incorrect password"), 1);
    for (const std::string& message : all) {
        EXPECT_EQ(message.find("wrong"), std::string::npos) << "the typed text is never logged";
    }
}

}  // namespace
}  // namespace vireth
