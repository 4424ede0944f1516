// The window as a user drives it, in-process on the offscreen platform.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <optional>

#include "support/check_results.h"
#include "support/file_system_faults.h"
#include "support/install_fixture.h"
#include "support/modal_driver.h"
#ifndef _WIN32
#include "support/stand_in_wine.h"
#include "support/unused_port.h"
#endif
#include "support/widget_testing.h"
#include "support/window_driver.h"
#include "ui/components/check_card.h"
#include "ui/components/download_stats.h"
#include "ui/components/modern_button.h"
#include "ui/components/modern_progress.h"
#include "ui/components/open_log_button.h"
#include "ui/components/status_pill.h"
#include "ui/components/success_panel.h"
#include "ui/installer_window.h"
#include "ui/screen_centre.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::CheckCounter;
using test_support::child;
using test_support::four_results;
using test_support::HttpsTestServer;
using test_support::InstallFixture;
using test_support::process_events_until;
using test_support::save_screenshot;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Holds every requirement check at its first step until released, so that a test can act while
// a check runs.
class CheckGate {
public:
    // The probe stands in for the step that finds the architecture, and the waiting happens inside
    // it, so the check's own thread blocks while the window keeps handling events. Once released,
    // it reports a 64-bit system and the check goes on. The lambda refers to this gate, so the
    // gate has to outlive the checks it holds.
    CheckGate() {
        set_architecture_probe([this] {
            while (_held.load()) {
                QThread::msleep(5);
            }
            return ArchitectureFacts{"AMD64", 64};
        });
    }
    // Release comes first, so that a check still waiting in the probe can leave its loop before
    // the probe is removed.
    ~CheckGate() {
        release();
        set_architecture_probe({});
    }
    void hold() { _held = true; }
    void release() { _held = false; }

private:
    // Atomic, because the test's thread writes it while the check's thread polls it every 5 ms.
    std::atomic<bool> _held{false};
};

// The four buttons that start an install. The exit button is left out, as it stays usable while
// these are blocked.
const char* const INSTALL_BUTTONS[] = {"autoInstallButton", "installVcButton", "installDxButton",
                                       "downloadClientButton"};

// Opens windows on the fixture's own folder and counts their completed checks. The tests move on
// by that count: results a test passes to report_check_results count as a check, just like those
// of a real one.
class InstallerWindowTest : public ::testing::Test, public InstallFixture {
protected:
    // The probe is shared by the whole process, so one set by a test would otherwise reach the
    // next.
    void TearDown() override { set_architecture_probe({}); }

    std::unique_ptr<InstallerWindow> open_window() {
        // Written before the window is created, so that the window finds its configuration in
        // place.
        test_support::write_file(base_dir() / "config.json", config.dump());
        auto window = test_support::window_for(base_dir());
        // The counter is attached before the window is shown, so that a check that ends early is
        // counted too.
        _checks = std::make_unique<CheckCounter>(*window);
        window->show();
        return window;
    }
    // Waits until the window has applied `completed` checks since it was opened, results
    // delivered by a test included.
    bool wait_for_checks(int completed = 1) { return _checks->wait_for(completed); }
    int checks_completed() const { return _checks->count(); }

    // The published client installed by the game's button, as a player without one does; the
    // window has then seen three checks.
    bool install_the_published_client(InstallerWindow& window) {
        publish_client_with_main_exe();
        // The install buttons are blocked until the first check has ended, so a click before that
        // would do nothing.
        if (!wait_for_checks()) {
            return false;
        }
        // With the game as the one missing item, its button is on screen and can be clicked.
        window.session().report_check_results(
            four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK, CheckStatus::MISSING));
        QTest::mouseClick(child<ModernButton>(window, "downloadClientButton"), Qt::LeftButton);
        // The first check is the window's own, the second the results given above, the third the
        // one that follows the install. Callers go on counting from there.
        return wait_for_checks(3);
    }

    static std::vector<bool> visible_buttons(const InstallerWindow& window) {
        const auto* area = child(window, "buttonContainer");
        std::vector<bool> visible;
        for (const char* name : {"autoInstallButton", "installVcButton", "installDxButton",
                                 "downloadClientButton", "exitButton"}) {
            // isVisibleTo leaves out whether the container itself is shown, so the list tells
            // which buttons are switched on within it, in the order auto, VC++, DirectX, client,
            // exit.
            visible.push_back(child<ModernButton>(window, name)->isVisibleTo(area));
        }
        return visible;
    }
    static std::vector<bool> enabled_buttons(const InstallerWindow& window) {
        std::vector<bool> enabled;
        for (const char* name : {"autoInstallButton", "installVcButton", "installDxButton",
                                 "downloadClientButton", "exitButton"}) {
            // Disabling a parent also disables its children, so this says whether a click would
            // work, whichever of them was disabled.
            enabled.push_back(child<ModernButton>(window, name)->isEnabled());
        }
        return enabled;
    }
    static QString status_text(const InstallerWindow& window) {
        return child<QLabel>(window, "statusLabel")->text();
    }
    static QString stats_text(const InstallerWindow& window) {
        auto* stats = child<DownloadStats>(window, "downloadStats");
        // Both labels in one string: " | " alone means that both are empty.
        return stats->left_label()->text() + " | " + stats->right_label()->text();
    }
    long count_logged(const std::string& line) const {
        const auto lines = logged();
        // Compares whole lines, so the level in front, such as INFO, is part of the text to look
        // for.
        return std::count(lines.begin(), lines.end(), line);
    }

    // Null until open_window sets it. A test that builds its window in another way has to set it
    // before it waits for checks.
    std::unique_ptr<CheckCounter> _checks;
};

TEST_F(InstallerWindowTest, ConstructionBuildsTheTreeAndLogsHiddenWidgets) {
    auto window = open_window();
    EXPECT_EQ(window->windowTitle(), "Vireth Installer");
    EXPECT_EQ(window->size(), QSize(500, 680));
    // Qt keeps other bits, such as the window type, in the same flags, so just these two are
    // compared.
    EXPECT_EQ(window->windowFlags() & (Qt::FramelessWindowHint | Qt::WindowSystemMenuHint),
              Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_OpaquePaintEvent));
    // Read before the test waits for the check, whose results would change both the phase and the
    // status line.
    EXPECT_EQ(window->phase(), UIPhase::SYSTEM_CHECK);
    EXPECT_EQ(status_text(*window), "Checking system requirements...");
    EXPECT_EQ(child<CheckCard>(*window, "archCard")->title_text(), "System Architecture (x64)");
    EXPECT_EQ(child<CheckCard>(*window, "gameCard")->title_text(), "Game Files (main.exe)");
    EXPECT_EQ(child<ModernButton>(*window, "autoInstallButton")->text(),
              QString::fromUtf8("⚡ Auto Install All"));
    EXPECT_EQ(child(*window, "contentWidget")->width(), 470);
    EXPECT_EQ(window->findChild<QWidget*>("successPanel"), nullptr)
        << "built when the game is first ready";
    EXPECT_EQ(visible_buttons(*window), std::vector<bool>(5, true));
    const auto lines = logged();
    // These lines come from the construction, before the window is shown. A child of a hidden
    // window is not visible, so they say False although the buttons are switched on.
    EXPECT_THAT(lines, Contains("INFO UI Setup complete - Requirements card visible: False"));
    EXPECT_THAT(lines, Contains("INFO Install buttons visible: False"));
    EXPECT_THAT(lines, Contains("INFO Progress bar visible: False"));
    // The expected position comes from the window's own helper, so this test checks that it is
    // applied and logged; its arithmetic has a test of its own further down.
    const QPoint centred =
        centred_position(QGuiApplication::primaryScreen()->geometry(), QSize(500, 680));
    EXPECT_EQ(window->pos(), centred);
    EXPECT_THAT(
        lines, Contains("INFO Window centered on screen at (" + std::to_string(centred.x()) + ", " +
                        std::to_string(centred.y()) + ")"));
    save_screenshot(*window, "1_system_check");
    // Lets the running check end before the window is destroyed.
    ASSERT_TRUE(wait_for_checks());
}

// What the window shows when it first paints: the status line and the game card's text.
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(InstallerWindow& window) : _window(window) {
        window.centralWidget()->installEventFilter(this);
    }
    bool painted() const { return _status.has_value(); }
    QString status() const { return _status.value_or(QString()); }
    QString game_card_text() const { return _game_card_text; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_status) {
            _status = child<QLabel>(_window, "statusLabel")->text();
            _game_card_text = child<CheckCard>(_window, "gameCard")->subtitle_text();
        }
        return false;
    }

private:
    InstallerWindow& _window;
    std::optional<QString> _status;
    QString _game_card_text;
};

// A check that answers before the window has painted does not delay the first frame with its
// results: the player sees the checking screen at once, and the results right after it.
TEST_F(InstallerWindowTest, ResultsThatComeBeforeTheFirstFrameAreDrawnAfterIt) {
    // The worker logs this line after it has sent its results.
    config["client_download_url"] = HttpsTestServer::get().url("/_test/status/404");
    test_support::write_file(base_dir() / "config.json", config.dump());
    auto window = test_support::window_for(base_dir());
    _checks = std::make_unique<CheckCounter>(*window);
    const FirstFrameWatch first_frame(*window);
    window->show();
    const std::string sent = "INFO The server did not say how long the game client's download is";
    for (int waited = 0; waited < 30000 && count_logged(sent) == 0; waited += 5) {
        QThread::msleep(5);  // no event handled: the results wait in the queue
    }
    ASSERT_EQ(count_logged(sent), 1);
    ASSERT_TRUE(process_events_until([&] { return first_frame.painted(); }));
    EXPECT_EQ(first_frame.status().toStdString(), "Checking system requirements...");
    EXPECT_EQ(first_frame.game_card_text().toStdString(), "Checking...");
    ASSERT_TRUE(wait_for_checks());
    EXPECT_EQ(child<CheckCard>(*window, "gameCard")->subtitle_text().toStdString(),
              "main.exe not found");
}

TEST_F(InstallerWindowTest, ArchitectureErrorFormDisablesTheFourInstallButtons) {
    set_architecture_probe([] { return ArchitectureFacts{"X86", 32}; });
    auto window = open_window();
    ASSERT_TRUE(wait_for_checks());
    EXPECT_EQ(status_text(*window), "ERROR: 64-bit Windows required");
    // In the sheet's bold light red.
    const QLabel* status = child<QLabel>(*window, "statusLabel");
    EXPECT_EQ(status->property("tone").toString(), "architecture_error");
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor("#f87171"));
    EXPECT_TRUE(status->font().bold());
    EXPECT_EQ(visible_buttons(*window), std::vector<bool>(5, true));
    EXPECT_EQ(enabled_buttons(*window), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(window->phase(), UIPhase::INSTALL_PHASE);
    save_screenshot(*window, "architecture_error");
}

// A player in a folder they cannot write learns it at once, with what to do and where the log
// went, and is offered no install that could only fail.
TEST_F(InstallerWindowTest, AFolderThatCannotBeWrittenIsSaidAtOnceAndOffersNoInstall) {
    test_support::write_file(base_dir() / "config.json", config.dump());
    auto read_only = std::make_optional<test_support::WithoutWriteAccess>(base_dir());
    auto window = test_support::window_for(base_dir());
    _checks = std::make_unique<CheckCounter>(*window);
    window->show();
    const QString notice = QString::fromStdString(
        "This folder cannot be written: " + base_dir().string() +
        ". Move the installer to a folder you own, or run it as administrator. Log: " +
        log_file_path().string());
    EXPECT_EQ(status_text(*window), notice) << "said before the checks end";
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::MISSING, CheckStatus::OK, CheckStatus::MISSING));
    EXPECT_EQ(status_text(*window), notice);
    EXPECT_EQ(enabled_buttons(*window), (std::vector<bool>{false, false, false, false, true}));
    // Run as root, the lack of access is the user nobody's, who may not create the screenshots
    // folder: the picture is taken as the test's own user again.
    read_only.reset();
    save_screenshot(*window, "folder_cannot_be_written");
    ASSERT_TRUE(wait_for_checks(2));
}

struct PhaseCase {
    const char* name;
    CheckResults results;
    UIPhase phase;
    // Left empty for the ready phase, where the test returns before it compares buttons.
    std::vector<bool> buttons;  // auto, vc, dx, client, exit
};

class InstallerWindowPhases : public InstallerWindowTest,
                              public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(InstallerWindowPhases, CheckResultsDecideThePhaseAndTheButtons) {
    auto window = open_window();
    ASSERT_TRUE(wait_for_checks());
    // Created after the first check, so that it records just the change caused by the results
    // reported next.
    QSignalSpy phases(window.get(), &InstallerWindow::phase_changed);
    window->session().report_check_results(GetParam().results);
    EXPECT_EQ(window->phase(), GetParam().phase);
    // A case that ends in the install phase may find the window there already after its first
    // check, so a signal is demanded only where the phase has to change.
    if (window->phase() != UIPhase::INSTALL_PHASE) {
        ASSERT_EQ(phases.count(), 1);
        EXPECT_EQ(phases.first().first().value<UIPhase>(), GetParam().phase);
    }
    // When the game is ready, the success panel takes the place of the requirements and the
    // progress bar, so there are no install buttons left to compare.
    if (GetParam().phase == UIPhase::READY_PHASE) {
        EXPECT_TRUE(child(*window, "successPanel")->isVisible());
        EXPECT_FALSE(child(*window, "requirementsCard")->isVisible());
        EXPECT_FALSE(child(*window, "progressBar")->isVisible());
        return;
    }
    EXPECT_EQ(visible_buttons(*window), GetParam().buttons);
    EXPECT_EQ(enabled_buttons(*window), std::vector<bool>(5, true));
    EXPECT_EQ(status_text(*window),
              "Some requirements are missing. Use the buttons above to install.");
}

// A button is offered for what is missing, not for what could not be determined: with an error
// alone, Exit is the one button left. Auto Install shows as soon as one item is missing, next to
// that item's own button.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerWindowPhases,
    ::testing::Values(PhaseCase{"all_ok",
                                four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK,
                                             CheckStatus::OK),
                                UIPhase::READY_PHASE,
                                {}},
                      PhaseCase{"only_directx_missing",
                                four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::MISSING,
                                             CheckStatus::OK),
                                UIPhase::INSTALL_PHASE,
                                {true, false, true, false, true}},
                      PhaseCase{"error_without_missing",
                                four_results(CheckStatus::OK, CheckStatus::ERROR, CheckStatus::OK,
                                             CheckStatus::OK),
                                UIPhase::INSTALL_PHASE,
                                {false, false, false, false, true}},
                      PhaseCase{"all_three_missing",
                                four_results(CheckStatus::OK, CheckStatus::MISSING,
                                             CheckStatus::MISSING, CheckStatus::MISSING),
                                UIPhase::INSTALL_PHASE,
                                {true, true, true, true, true}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(InstallerWindowTest, NoInstallStartsWhileACheckRuns) {
    CheckGate gate;
    // Held before the window opens, as the first check could otherwise be over before the test
    // acts.
    gate.hold();
    auto window = open_window();
    // The first check runs: Exit works, the install buttons wait for its results.
    EXPECT_EQ(enabled_buttons(*window), (std::vector<bool>{false, false, false, false, true}));
    // This goes past the disabled button straight to the session, which has to refuse by itself.
    window->session().install_all_missing();  // as a click that slipped through
    EXPECT_EQ(window->phase(), UIPhase::SYSTEM_CHECK);
    gate.release();
    ASSERT_TRUE(wait_for_checks());
    // The results are given by hand, so that the outcome does not depend on what the test machine
    // has installed.
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::MISSING, CheckStatus::MISSING));
    EXPECT_EQ(enabled_buttons(*window), std::vector<bool>(5, true));

    // An install whose download fails (nothing is published), then the check that verifies it.
    const int seen = checks_completed();
    // Closed again before the click: the download does not pass the gate, but the check that
    // follows it does, and stops there.
    gate.hold();
    QTest::mouseClick(child<ModernButton>(*window, "installDxButton"), Qt::LeftButton);
    // The install is over once this line is logged, and with the gate closed its check cannot
    // finish. That is the moment the test is after.
    ASSERT_TRUE(process_events_until(
        [&] { return count_logged("INFO Installation complete. Success: False") == 1; }, 30000));
    // The install phase comes back with the results of the verifying check, not with the end of
    // the install.
    EXPECT_EQ(window->phase(), UIPhase::INSTALLING);
    EXPECT_EQ(status_text(*window), "Checking system requirements...");
    EXPECT_EQ(enabled_buttons(*window), (std::vector<bool>{false, false, false, false, true}));
    for (const char* name : INSTALL_BUTTONS) {
        QTest::mouseClick(child<ModernButton>(*window, name), Qt::LeftButton);
    }
    // The loop above clicks disabled buttons; this call again tries the session itself.
    window->session().install(Requirement::GAME_FILES);
    gate.release();
    ASSERT_TRUE(wait_for_checks(seen + 1));
    // The condition is never met, so this runs the event loop for the full 300 ms.
    process_events_until([] { return false; }, 300);  // a wrongly started install would log now
    // One line, from the real click before the gate. The second click on the same button must add
    // none.
    EXPECT_EQ(count_logged("INFO User clicked Install DirectX"), 1);
    EXPECT_EQ(count_logged("INFO User clicked Download Client"), 0);
    EXPECT_EQ(count_logged("INFO User clicked Auto Install"), 0);
    EXPECT_EQ(window->phase(), UIPhase::INSTALL_PHASE);
    EXPECT_EQ(enabled_buttons(*window), std::vector<bool>(5, true));
}

#ifndef _WIN32
// Wine stands in for Windows here; a wineserver that never answers must not hold the close.
TEST_F(InstallerWindowTest, ClosingDuringAHungCheckEndsPromptly) {
    test_support::UnresponsiveWine wine;
    auto window = open_window();
    // Closing has to hit a check in the middle of its work, so the test first waits until Wine has
    // been started.
    ASSERT_TRUE(process_events_until([&] { return !wine.started().empty(); }, 30000));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(window->close());
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(checks_completed(), 0) << "a stopped check delivers nothing";
    EXPECT_THAT(logged(), Contains(HasSubstr("Vireth Installer shutting down")));
    // A process may take a moment to disappear after it is ended, so the test polls instead of
    // looking once.
    EXPECT_TRUE(process_events_until([&] { return !wine.any_running(); }, 3000));
}
#endif

TEST_F(InstallerWindowTest, AFailedStepIsNamedOnTheStatusLineUntilTheNextAction) {
    auto window = open_window();
    ASSERT_TRUE(wait_for_checks());
    window->session().report_check_results(four_results(
        CheckStatus::OK, CheckStatus::MISSING, CheckStatus::MISSING, CheckStatus::MISSING));
    // Nothing is published, so the first step's download fails.
    QTest::mouseClick(child<ModernButton>(*window, "autoInstallButton"), Qt::LeftButton);
    // Three: the window's first check, the reported results and the check after the failed
    // install.
    ASSERT_TRUE(wait_for_checks(3));
    // Every step had its turn, and all three failed alike.
    EXPECT_EQ(status_text(*window),
              QString::fromStdString("VC++ installation, DirectX installation and Game client "
                                     "installation failed: the download server answered 404 "
                                     "instead of the file. Try again later; if it keeps "
                                     "happening, tell support. Log: " +
                                     log_file_path().string()));
    auto* bar = child<ModernProgressBar>(*window, "progressBar");
    EXPECT_TRUE(bar->failed());
    // A maximum of 0 would mean a busy bar. The failed install must leave an ordinary range
    // behind, so that the bar no longer looks active.
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(window->phase(), UIPhase::INSTALL_PHASE);
    save_screenshot(*window, "install_failed");

    publish_client_with_main_exe();
    QTest::mouseClick(child<ModernButton>(*window, "downloadClientButton"), Qt::LeftButton);
    // Read right after the click, with no waiting: the old failure text has to go when the next
    // action begins.
    EXPECT_EQ(status_text(*window), "Downloading game client...");
    ASSERT_TRUE(wait_for_checks(4));
    // The usual request is back after a successful step, so the earlier failure is not repeated.
    EXPECT_EQ(status_text(*window),
              "Some requirements are missing. Use the buttons above to install.");
}

// A client the installer placed can be read whole on request: a file damaged in place (its
// size kept, so the start's quick check cannot tell) is named on the card, and "Repair Game"
// fetches it again.
TEST_F(InstallerWindowTest, VerifyNamesAFileDamagedInPlaceAndRepairGameMendsIt) {
    auto window = open_window();
    ASSERT_TRUE(install_the_published_client(*window));
    // Kept for the comparison at the end, which shows that the repair restored the very same
    // bytes.
    const std::string level = test_support::read_file(base_dir() / "data" / "level1.pak");
    std::string damaged = level;
    // Flips a single bit of the byte at index 100, which changes the content but not the length.
    damaged[100] = static_cast<char>(damaged[100] ^ 0x20);
    test_support::write_file(base_dir() / "data" / "level1.pak", damaged);

    // Four good results bring up the ready phase, where the verify button is. They are the fourth
    // check counted, after the three of the install.
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK, CheckStatus::OK));
    ASSERT_EQ(window->phase(), UIPhase::READY_PHASE);
    auto* verify = child<ModernButton>(*window, "verifyButton");
    ASSERT_TRUE(verify->isVisibleTo(window.get()));
    QTest::mouseClick(verify, Qt::LeftButton);
    EXPECT_EQ(status_text(*window), "Checking game files...");
    ASSERT_TRUE(wait_for_checks(5));
    // A damaged file takes the window back from the ready phase to the install phase, so that the
    // repair can be offered.
    EXPECT_EQ(window->phase(), UIPhase::INSTALL_PHASE);
    EXPECT_EQ(child<CheckCard>(*window, "gameCard")->subtitle_label()->text(),
              "1 file missing or damaged: data/level1.pak");
    // The same widget as the download button: it changes its text and keeps its object name.
    auto* repair = child<ModernButton>(*window, "downloadClientButton");
    EXPECT_EQ(repair->text(), "Repair Game");
    EXPECT_EQ(status_text(*window),
              "Some game files are missing or damaged. Repair the game to play.");

    QTest::mouseClick(repair, Qt::LeftButton);
    EXPECT_EQ(status_text(*window), "Repairing game files...");
    EXPECT_THAT(logged(), Contains("INFO User clicked Repair Game"));
    // The sixth is the check after the repair. The files are compared only then, when the download
    // and its unpacking are over.
    ASSERT_TRUE(wait_for_checks(6));
    EXPECT_EQ(test_support::read_file(base_dir() / "data" / "level1.pak"), level);
}

// The start asks the server about the installed client beside the checks, whose results do
// not wait for it: a new client shows on the game card and its button, and "Update Game"
// fetches it.
TEST_F(InstallerWindowTest, ANewClientOnTheServerIsOfferedAndUpdateGameFetchesIt) {
    auto window = open_window();
    ASSERT_TRUE(install_the_published_client(*window));
    // Published under the same name as the installed client, with a new text for main.exe and one
    // file more.
    publish("virethclient.zip",
            {{"entries",
              {{{"name", "main.exe"}, {"text", "MZ stand-in, version 2"}},
               {{"name", "data/level1.pak"}, {"pattern", 4096}, {"method", "deflated"}},
               {{"name", "data/level2.pak"}, {"text", "a new level"}}}}});

    window->session().check();  // as the next start does
    // The count is reached by the checks alone. The server's answer comes separately, so the card
    // is waited for on its own below.
    ASSERT_TRUE(wait_for_checks(4));
    auto* card = child<CheckCard>(*window, "gameCard");
    // The text goes on with a figure in brackets that the test does not fix, so just its beginning
    // is compared.
    ASSERT_TRUE(process_events_until(
        [card] { return card->subtitle_label()->text().startsWith("Update available ("); }));
    auto* update = child<ModernButton>(*window, "downloadClientButton");
    EXPECT_EQ(update->text(), "Update Game");
    EXPECT_EQ(card->status_pill()->text(), "UPDATE");
    // A screen reader gets the word from the pill and the card's text in one description.
    EXPECT_THAT(card->accessibleDescription().toStdString(),
                ::testing::StartsWith("Update. Update available ("));
    EXPECT_TRUE(update->isVisibleTo(window.get()));

    QTest::mouseClick(update, Qt::LeftButton);
    EXPECT_EQ(status_text(*window), "Updating game client...");
    EXPECT_THAT(logged(), Contains("INFO User clicked Update Game"));
    ASSERT_TRUE(wait_for_checks(5));
    // One changed and one added file: the update has to replace existing files as well as bring
    // new ones.
    EXPECT_EQ(test_support::read_file(base_dir() / "main.exe"), "MZ stand-in, version 2");
    EXPECT_EQ(test_support::read_file(base_dir() / "data" / "level2.pak"), "a new level");
}

// The start's question about a new client never holds the ready page back: a server that
// answers only after the ready page shows still has its new client offered then.
TEST_F(InstallerWindowTest, ANewClientAnnouncedAfterTheReadyPageIsOfferedThen) {
    {
        auto first = open_window();
        ASSERT_TRUE(install_the_published_client(*first));
    }
    publish("virethclient.zip", {{"entries",
                                  {{{"name", "main.exe"}, {"text", "MZ stand-in, version 2"}},
                                   {{"name", "data/level2.pak"}, {"text", "a new level"}}}}});
    const HttpsTestServer& server = HttpsTestServer::get();
    const std::string hold = base_dir().parent_path().filename().string();
    config["client_download_url"] =
        server.url("/_test/published?name=" +
                   std::filesystem::relative(published("virethclient.zip"), server.serve_dir())
                       .generic_string() +
                   "&hold=" + hold);

    auto window = open_window();  // the next start, whose server answers late
    ASSERT_TRUE(wait_for_checks());
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK, CheckStatus::OK));
    ASSERT_EQ(window->phase(), UIPhase::READY_PHASE);
    ASSERT_TRUE(download_file(server.url("/_test/release?id=" + hold), base_dir() / "released"));

    ASSERT_TRUE(
        process_events_until([&] { return window->phase() == UIPhase::INSTALL_PHASE; }, 30000));
    auto* card = child<CheckCard>(*window, "gameCard");
    EXPECT_THAT(card->subtitle_label()->text().toStdString(),
                ::testing::StartsWith("Update available ("));
    EXPECT_EQ(child<ModernButton>(*window, "downloadClientButton")->text(), "Update Game");
    EXPECT_EQ(status_text(*window), STATUS_UPDATE);
}

// A question that fails is a warning in the log and a quiet line on the ready page, never a box.
TEST_F(InstallerWindowTest, AFailedUpdateQuestionSaysSoQuietlyOnTheReadyPage) {
    {
        auto first = open_window();
        ASSERT_TRUE(install_the_published_client(*first));
    }
    config["client_download_url"] = HttpsTestServer::get().url("/_test/status/404");
    auto window = open_window();
    ASSERT_TRUE(wait_for_checks());
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK, CheckStatus::OK));
    ASSERT_EQ(window->phase(), UIPhase::READY_PHASE);

    auto* notice = child<SuccessPanel>(*window, "successPanel")->update_notice();
    ASSERT_TRUE(process_events_until([&] { return notice->isVisibleTo(window.get()); }, 30000));
    EXPECT_EQ(notice->text(), UPDATE_UNANSWERED_TEXT);
    EXPECT_EQ(notice->accessibleName(), UPDATE_UNANSWERED_TEXT);
    EXPECT_THAT(logged(), Contains(AllOf(::testing::StartsWith("WARNING Could not check for "
                                                               "updates: "),
                                         HasSubstr("404"))));
    EXPECT_EQ(window->phase(), UIPhase::READY_PHASE) << "the player plays what is installed";
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible());
    }
}

// A failed step offers "Open log": it opens the log with the desktop's program, or, where none
// opens it, copies the log's path and the failure for support.
TEST_F(InstallerWindowTest, AFailedInstallOffersOpenLog) {
    std::vector<QUrl> opened;
    bool opens = true;
    set_local_file_opener([&](const QUrl& url) {
        opened.push_back(url);
        return opens;
    });
    auto window = open_window();
    ASSERT_TRUE(wait_for_checks());
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::MISSING, CheckStatus::MISSING));
    auto* open_log = child<OpenLogButton>(*window, "openLogButton");
    EXPECT_FALSE(open_log->isVisibleTo(window.get())) << "nothing failed yet";
    // Nothing is published, so the download fails.
    QTest::mouseClick(child<ModernButton>(*window, "installDxButton"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_checks(3));
    ASSERT_TRUE(open_log->isVisibleTo(window.get()));
    EXPECT_EQ(open_log->text(), "Open log");
    EXPECT_TRUE(open_log->focusPolicy() & Qt::TabFocus) << "the keyboard reaches it";

    open_log->setFocus(Qt::TabFocusReason);
    QTest::keyClick(open_log, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(),
              QUrl::fromLocalFile(QString::fromStdString(log_file_path().string())));
    EXPECT_EQ(open_log->text(), "Open log");

    opens = false;
    QTest::mouseClick(open_log, Qt::LeftButton);
    EXPECT_EQ(open_log->text(), "Log path copied");
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QString::fromStdString(log_file_path().string()) + "\n"));
    EXPECT_TRUE(copied.endsWith(status_text(*window))) << copied.toStdString();
    EXPECT_THAT(logged(), Contains(::testing::StartsWith("WARNING Could not open the log ")));
    set_local_file_opener({});

    publish_client_with_main_exe();
    QTest::mouseClick(child<ModernButton>(*window, "downloadClientButton"), Qt::LeftButton);
    EXPECT_FALSE(open_log->isVisibleTo(window.get())) << "a new install, no failure to read";
}

// A download that waits for a network that is gone offers "Try now" beside the status line,
// for the player who has just plugged the cable back in; it goes once the wait is over.
TEST_F(InstallerWindowTest, ADownloadWaitingForTheNetworkOffersTryNow) {
    config["vcredist_zip_url"] =
        "https://127.0.0.1:" + std::to_string(test_support::unused_local_port()) + "/vcredist.zip";
    auto window = open_window();
    ASSERT_TRUE(wait_for_checks());
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::MISSING, CheckStatus::OK, CheckStatus::OK));
    auto* try_now = child<ModernButton>(*window, "tryNowButton");
    EXPECT_FALSE(try_now->isVisibleTo(window.get()));

    QTest::mouseClick(child<ModernButton>(*window, "installVcButton"), Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return try_now->isVisibleTo(window.get()); }, 30000));
    EXPECT_THAT(status_text(*window).toStdString(),
                ::testing::StartsWith("Connection lost - retrying in "));
    EXPECT_EQ(try_now->text(), "Try now");
    EXPECT_TRUE(try_now->focusPolicy() & Qt::TabFocus) << "the keyboard reaches it";
    try_now->setFocus(Qt::TabFocusReason);
    QTest::keyClick(try_now, Qt::Key_Return);
    EXPECT_THAT(logged(), Contains("INFO User asked to try again now"));

    // Between two waits the status line says the step again, and the offer goes with the wait.
    window->session().report_status(QStringLiteral("Downloading VC++ Runtime..."));
    EXPECT_FALSE(try_now->isVisibleTo(window.get()));
}

// A player with only a keyboard: the focus always rests on the control they most likely want
// next (never the title bar's close button, which the next Space would press), Return presses
// it, and Escape closes the window.
TEST_F(InstallerWindowTest, AKeyboardPlayerAlwaysHasAUsefulFocusAndEscapeCloses) {
    auto window = open_window();
    window->activateWindow();
    // Keyboard focus belongs to the active window, so without this the focus checks below would
    // say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(wait_for_checks());
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::MISSING, CheckStatus::OK, CheckStatus::OK));
    auto* auto_install = child<ModernButton>(*window, "autoInstallButton");
    EXPECT_EQ(window->focusWidget(), auto_install);

    // Nothing is published: the install fails, and the focus comes back to the buttons.
    QTest::keyClick(auto_install, Qt::Key_Return);
    EXPECT_EQ(window->phase(), UIPhase::INSTALLING);
    // The button that had the focus is disabled during the install, and Qt then passes the focus
    // on. It must not end up on the close button, where a key press would shut the window.
    EXPECT_NE(window->focusWidget(), child(*window, "closeButton"));
    ASSERT_TRUE(wait_for_checks(3));
    ASSERT_EQ(window->phase(), UIPhase::INSTALL_PHASE);
    EXPECT_EQ(window->focusWidget(), auto_install);

    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK, CheckStatus::OK));
    // When everything is ready, the focus goes to the button that starts the game.
    EXPECT_EQ(window->focusWidget(), child(*window, "launchButton"));
    // The key is sent to the focused button, as a real one would be, and has to find its way from
    // there to the window.
    QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_THAT(logged(), Contains("INFO User pressed Escape"));
}

// What a screen reader is told: the controls' names without their symbols, each card as one
// item with its whole text, every change of the status line as it happens, each step on the
// progress bar, and the ready page.
TEST_F(InstallerWindowTest, ScreenReadersHearNamesWholeCardsStatusChangesAndTheReadyPage) {
    auto window = open_window();
    QSignalSpy announced(window.get(), &InstallerWindow::status_announced);
    ASSERT_TRUE(wait_for_checks());
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::MISSING, CheckStatus::OK, CheckStatus::OK));

    EXPECT_EQ(child(*window, "closeButton")->accessibleName(), "Close");
    EXPECT_EQ(child(*window, "autoInstallButton")->accessibleName(), "Auto Install All");
    EXPECT_EQ(child(*window, "progressBar")->accessibleName(), "Installation progress");
    auto* vc_card = child<CheckCard>(*window, "vcCard");
    EXPECT_EQ(vc_card->accessibleName(), "VC++ 2015-2022 Redistributable");
    EXPECT_EQ(vc_card->accessibleDescription(), "Missing. VC++ runtime not found");
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_EQ(announced.last().at(0).toString(),
              "Some requirements are missing. Use the buttons above to install.");

    // Nothing is published: the step is named on the bar, and its failure is announced.
    QTest::mouseClick(child<ModernButton>(*window, "installVcButton"), Qt::LeftButton);
    EXPECT_EQ(announced.last().at(0).toString(), "Installing VC++ Runtime...");
    EXPECT_EQ(child(*window, "progressBar")->accessibleName(), "Installing VC++ Runtime");
    ASSERT_TRUE(wait_for_checks(3));
    EXPECT_THAT(announced.last().at(0).toString().toStdString(),
                HasSubstr("VC++ installation failed: the download server answered 404"));
    EXPECT_EQ(child(*window, "progressBar")->accessibleName(), "Installation progress");

    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK, CheckStatus::OK));
    EXPECT_EQ(announced.last().at(0).toString(),
              "Setup Complete. Your Vireth client is ready to play!");
}

// A card is a stop of the Tab key; the arrow keys walk the list; the area scrolls to the card
// in focus, and is no stop of its own.
TEST_F(InstallerWindowTest, TheKeyboardReachesEveryCardAndTheAreaFollowsIt) {
    auto window = open_window();
    window->setFixedSize(500, 420);  // as on a short screen: the cards scroll
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(wait_for_checks());
    window->session().report_check_results(four_results(
        CheckStatus::OK, CheckStatus::MISSING, CheckStatus::MISSING, CheckStatus::MISSING));
    auto* area = child<QAbstractScrollArea>(*window, "cardsArea");
    EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
    auto* first = child<CheckCard>(*window, "archCard");
    auto* last = child<CheckCard>(*window, "gameCard");
    first->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 3; ++step) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Down);
    }
    EXPECT_EQ(window->focusWidget(), last);
    const QRect shown = area->viewport()->rect();
    EXPECT_TRUE(shown.contains(QRect(last->mapTo(area->viewport(), QPoint(0, 0)), last->size())))
        << "the focused card is scrolled into view";
    QTest::keyClick(window->focusWidget(), Qt::Key_Up);
    EXPECT_EQ(window->focusWidget(), child<CheckCard>(*window, "dxCard"));
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window->focusWidget(), child(*window, "autoInstallButton"));
}

// Closing while a download runs asks first, with going on focused; Escape in the question goes
// on, and "Stop" ends the download and the window. Exit stays enabled to ask the same.
TEST_F(InstallerWindowTest, ClosingDuringADownloadAsksFirstAndGoingOnIsTheSafeAnswer) {
    config["vcredist_zip_url"] =
        test_support::HttpsTestServer::get().url("/_test/drip/1000000?interval=0.05");
    auto window = open_window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(wait_for_checks());
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::MISSING, CheckStatus::OK, CheckStatus::OK));
    QTest::keyClick(child<ModernButton>(*window, "installVcButton"), Qt::Key_Return);
    ASSERT_TRUE(process_events_until(
        [&] { return status_text(*window) == "Downloading VC++ Runtime..."; }, 30000));
    auto* exit = child<ModernButton>(*window, "exitButton");
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_EQ(window->focusWidget(), child(*window, "progressBar"))
        << "the focus follows the install, not the disabled buttons";

    QString asked;
    QString focused_answer;
    test_support::when_shown<QMessageBox>([&](QMessageBox* question) {
        asked = question->text();
        // The box's own focus: the application's follows only once the system has activated
        // the box, which a busy machine may not have done yet.
        if (const QWidget* focused = question->focusWidget()) {
            focused_answer = focused->objectName();
        }
        QTest::keyClick(question, Qt::Key_Escape);
    });
    QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(asked, "Stop the download? It continues where it stopped next time.");
    EXPECT_EQ(focused_answer, "goOnButton");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->phase(), UIPhase::INSTALLING) << "the download goes on";

    test_support::when_shown<QMessageBox>(
        [](QMessageBox* question) { child<QAbstractButton>(*question, "stopButton")->click(); });
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_THAT(logged(), Contains("INFO User chose to stop"));
}

// What the statistics line says in each stage of an install.
TEST_F(InstallerWindowTest, TheStatisticsLineShowsWhatTheReportsCount) {
    auto window = open_window();
    ASSERT_TRUE(wait_for_checks());
    auto* bar = child<ModernProgressBar>(*window, "progressBar");
    auto* stats = child<DownloadStats>(*window, "downloadStats");
    InstallSession& session = window->session();

    // The stage decides how the numbers that follow are read: as bytes while downloading, as
    // entries while extracting. So report_stage has to come before report_progress.
    session.report_stage(InstallStage::DOWNLOADING);
    // 31,457,280 bytes are 30 MB of 60, which gives 50 on the bar.
    session.report_progress(31'457'280, 62'914'560);
    EXPECT_TRUE(stats->isVisible());
    EXPECT_EQ(stats->left_label()->text(), QString::fromUtf8("50% · 30.0 / 60.0 MB"));
    EXPECT_EQ(bar->value(), 50);

    session.report_stage(InstallStage::EXTRACTING);
    session.report_progress(1234, 5000);
    EXPECT_EQ(stats_text(*window), "Extracting 1,234 of 5,000 files | 24%");
    EXPECT_EQ(bar->maximum(), 100);
    // 1234 of 5000 is 24.68 %, and the bar is cut to the same 24 as the text beside it.
    EXPECT_EQ(bar->value(), 24);

    session.report_stage(InstallStage::RUNNING_INSTALLER);
    // Running the installer has no counts, so both labels are emptied, while the widget stays
    // visible and the layout does not jump.
    EXPECT_EQ(stats_text(*window), " | ");
    EXPECT_TRUE(stats->isVisible()) << "the line keeps its place";
    // With a minimum and maximum of 0, Qt shows a progress bar as busy.
    EXPECT_EQ(bar->maximum(), 0) << "busy while the installer runs";

    // A download without a length: what has arrived, and a busy bar...
    session.report_stage(InstallStage::DOWNLOADING);
    // A total of 0 means that the length is not known, so there is an amount, 1.5 MB, but no
    // percentage.
    session.report_progress(3 * 1048576 / 2, 0);
    EXPECT_EQ(stats->left_label()->text(), "1.5 MB downloaded");
    EXPECT_EQ(bar->maximum(), 0);
    // ...and the next download is measured again.
    session.report_stage(InstallStage::DOWNLOADING);
    EXPECT_TRUE(stats->isVisible());
    session.report_progress(512, 2048);
    EXPECT_EQ(stats->left_label()->text(), QString::fromUtf8("25% · 0.5 / 2.0 KB"));
    // The new stage ended the busy state left by the download without a length: 512 of 2048 is 25
    // on a scale of 100 again.
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 25);
}

TEST_F(InstallerWindowTest, ProgressWithoutLengthOutsideAStageTurnsTheBarBusy) {
    auto window = open_window();
    ASSERT_TRUE(wait_for_checks());
    window->session().report_progress(100, 0);
    auto* bar = child<ModernProgressBar>(*window, "progressBar");
    EXPECT_EQ(bar->maximum(), 0) << "indeterminate";
    // No stage was reported in this test. Without a new one the bar stays busy, even though 1 of 3
    // would give a percentage.
    window->session().report_progress(1, 3);
    EXPECT_EQ(bar->maximum(), 0) << "a later total does not switch it back";
}

TEST_F(InstallerWindowTest, DraggingStartsOnlyInTheTopBand) {
    auto window = open_window();
    ASSERT_TRUE(wait_for_checks());
    // Presses at a point, moves by (30, 20) and returns how far the window followed.
    const auto drag = [&](QPoint press) {
        const QPoint before = window->pos();
        QTest::mousePress(window.get(), Qt::LeftButton, {}, press);
        // Built by hand so that the event states exactly which buttons are held: the window's
        // reaction depends on them.
        QMouseEvent move(QEvent::MouseMove, QPointF(press + QPoint(30, 20)),
                         window->mapToGlobal(QPointF(press + QPoint(30, 20))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &move);
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, press);
        const QPoint moved = window->pos() - before;
        // Puts the window back, so that each drag starts from the same place.
        window->move(before);
        return moved;
    };
    // The band covers the rows 0 to 49: a press at y 49 drags the window, one at y 50 does not.
    EXPECT_EQ(drag(QPoint(200, 49)), QPoint(30, 20));
    EXPECT_EQ(drag(QPoint(200, 50)), QPoint(0, 0));

    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(10, 10));
    const QPoint before = window->pos();
    // The right button is held as well, and then the window must stay where it is.
    QMouseEvent both_buttons(QEvent::MouseMove, QPointF(60, 60),
                             window->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                             Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &both_buttons);
    EXPECT_EQ(window->pos(), before);
    QMouseEvent left_only(QEvent::MouseMove, QPointF(60, 60), window->mapToGlobal(QPointF(60, 60)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &left_only);
    // The drag begun by the press is still alive after the ignored move and is measured from the
    // press: from (10, 10) to (60, 60) is 50 each way.
    EXPECT_EQ(window->pos(), before + QPoint(50, 50));
}

TEST(CentredPosition, HalvesRoundTowardNegativeInfinity) {
    EXPECT_EQ(centred_position(QRect(0, 0, 900, 700), QSize(500, 680)), QPoint(200, 10));
    // The window is larger than the screen here: 500 - 581 = -81, and half of that rounds down to
    // -41. Plain integer division in C++ would give -40. The last case adds the screen's own
    // origin, 1920 + 200.
    EXPECT_EQ(centred_position(QRect(0, 0, 600, 500), QSize(680, 581)), QPoint(-40, -41));
    EXPECT_EQ(centred_position(QRect(1920, 100, 900, 700), QSize(500, 680)), QPoint(2120, 110));
}

TEST(PlacedIn, KeepsThePreferredSizeWhereItFitsAndShrinksToTheFreeAreaElse) {
    // The free areas are what remains of a screen in scaled units. At 1093 by 582 the height
    // shrinks from 680 to 582 and the width stays, so x is (1093 - 500) / 2 = 296.5, rounded down
    // to 296. On the second screen the origin is added: 1920 + 433 = 2353 and 40 + 24 = 64.
    const struct {
        const char* screen;
        QRect free_area;
        QRect placed;
    } cases[] = {
        {"full HD at 100 %, task bar below", {0, 0, 1920, 1040}, {710, 180, 500, 680}},
        {"full HD at 150 %", {0, 0, 1280, 680}, {390, 0, 500, 680}},
        {"1366 x 768 at 125 %", {0, 0, 1093, 582}, {296, 0, 500, 582}},
        {"1366 x 768 at 150 %", {0, 0, 910, 472}, {205, 0, 500, 472}},
        {"1366 x 768 at 200 %", {0, 0, 683, 354}, {91, 0, 500, 354}},
        {"a narrow screen", {0, 0, 400, 300}, {0, 0, 400, 300}},
        {"a second screen, task bar on top", {1920, 40, 1366, 728}, {2353, 64, 500, 680}},
    };
    for (const auto& screen : cases) {
        // The screen's description is printed with a failure, as all the cases run in one test.
        EXPECT_EQ(placed_in(screen.free_area, QSize(500, 680)), screen.placed) << screen.screen;
    }
}

// Unlike placed_in, this moves the window and leaves its size alone, even where it does not fit.
TEST(KeptInside, MovesAWindowBackWhollyIntoTheFreeArea) {
    const QRect free_area(0, 0, 1280, 680);
    EXPECT_EQ(kept_inside(free_area, QRect(100, 0, 500, 680)), QRect(100, 0, 500, 680));
    // The right edge would be at 1500, so x goes back to 1280 - 500 = 780, and the negative y
    // becomes 0.
    EXPECT_EQ(kept_inside(free_area, QRect(1000, -50, 500, 680)), QRect(780, 0, 500, 680));
    // The window is exactly as high as the area, so 0 is the one y that fits and the 200 is lost.
    EXPECT_EQ(kept_inside(free_area, QRect(-300, 200, 500, 680)), QRect(0, 0, 500, 680));
    // Larger than the area: the title bar's corner stays inside.
    EXPECT_EQ(kept_inside(QRect(0, 0, 400, 300), QRect(-10, -10, 500, 680)), QRect(0, 0, 500, 680));
}

}  // namespace
}  // namespace vireth
