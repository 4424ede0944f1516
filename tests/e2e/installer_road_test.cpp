// The whole road in-process against the local HTTPS server and a Wine prefix of this program's
// own: checks, "Auto Install All", the ready phase, "Launch Game", and the close sequence.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "engine/transfer/downloader.h"
#include "support/install_fixture.h"
#include "support/modal_driver.h"
#include "support/widget_testing.h"
#include "support/window_driver.h"
#include "support/wine_prefix.h"
#include "ui/components/modern_button.h"
#include "ui/components/success_panel.h"
#include "ui/installer_window.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::child;
using test_support::InstallFixture;
using test_support::process_events_until;
using test_support::save_screenshot;
using ::testing::Contains;
using ::testing::HasSubstr;

// Each test settles what the server offers and what the configuration says, opens a real
// InstallerWindow, then alternates clicks with pumping the event loop until a phase or a file
// appears, and finally judges widgets, disk and log. The fixture keeps `config` in memory and it
// reaches disk only in open_window, so changes to it belong before that call. Message boxes need
// their answer arranged before the action that raises them. The server environment is registered
// during static initialisation, ahead of the first test, and GoogleTest owns the object.
const auto* const SERVER_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new test_support::HttpsTestServerEnvironment);

// Compares whole lines, level included: "INFO Game launched successfully" matches, the same text
// without "INFO " does not.
bool logged_line(const InstallFixture& fixture, const std::string& line) {
    const auto lines = fixture.logged();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class InstallerRoad : public ::testing::Test, public InstallFixture {
protected:
    // Skipping here keeps the body of every test on this fixture from running, also the
    // slow-download one, which publishes no demo archive.
    void SetUp() override {
        if (std::string(VIRETH_DEMO_ARCHIVES_DIR).empty()) {
            GTEST_SKIP() << "the demo archives need the mingw-w64 compiler, which is absent";
        }
    }
    // Call it before open_window, since it changes `config`, and after making the target folder,
    // since copy_file creates no directories.
    void publish_demo_archives() {
        // Wine ships the 19 DirectX DLLs as built-ins; the demo's own name makes DirectX missing.
        config["directx_dlls"].push_back("vireth_demo_d3d9.dll");
        for (const char* archive : {"vcredist.zip", "directx.zip", "virethclient.zip"}) {
            // Without the overwrite option copy_file throws when an archive of that name is
            // already there.
            fs::copy_file(fs::path(VIRETH_DEMO_ARCHIVES_DIR) / archive, published(archive),
                          fs::copy_options::overwrite_existing);
        }
    }
    // Text for failure messages, each line on a row of its own. The min keeps the start inside the
    // vector: with 200 asked for and 35 logged, it begins at the first line and gives all 35.
    std::string last_lines(std::size_t count) const {
        const auto lines = logged();
        std::string text;
        for (auto line = lines.end() - static_cast<long>(std::min(count, lines.size()));
             line != lines.end(); ++line) {
            text += "\n  " + *line;
        }
        return text;
    }
    // Saves `config` as it stands at this moment, and does so before the window is built. The
    // caller owns the window.
    std::unique_ptr<InstallerWindow> open_window() {
        test_support::write_file(base_dir() / "config.json", config.dump());
        auto window = test_support::window_for(base_dir());
        window->show();
        return window;
    }
};

TEST_F(InstallerRoad, AutoInstallThenLaunchTheGame) {
    // The name "x" serves only to reach the folder that the published archives lie in.
    fs::create_directories(published("x").parent_path());
    publish_demo_archives();
    auto window = open_window();
    ASSERT_TRUE(
        process_events_until([&] { return window->phase() == UIPhase::INSTALL_PHASE; }, 120000));
    // All three buttons showing means that the checks found all three components missing, so the
    // automatic install below has every step to do.
    for (const char* name : {"installVcButton", "installDxButton", "downloadClientButton"}) {
        EXPECT_TRUE(child(*window, name)->isVisible()) << name;
    }
    save_screenshot(*window, "2_install_phase");

    QTest::mouseClick(child(*window, "autoInstallButton"), Qt::LeftButton);
    // The predicate runs many times while the client downloads; the flag lets only the first match
    // take the picture. The picture is taken inside the wait because the state passes while the
    // wait goes on.
    bool captured_installing = false;
    ASSERT_TRUE(process_events_until(
        [&] {
            if (!captured_installing && window->phase() == UIPhase::INSTALLING &&
                child<QLabel>(*window, "statusLabel")
                    ->text()
                    .startsWith("Downloading game client")) {
                save_screenshot(*window, "3_installing");
                captured_installing = true;
            }
            return window->phase() == UIPhase::READY_PHASE;
        },
        90000))
        << "the log's last lines: " << last_lines(200);
    // The condition is never true, so this simply runs the event loop for 400 ms; the result is a
    // timeout by design and is ignored.
    process_events_until([] { return false; }, 400);  // let the panel's fade end
    save_screenshot(*window, "4_ready");
    for (const char* step : {"vcruntime", "directx", "game_files"}) {
        EXPECT_TRUE(logged_line(*this, std::string("INFO Step complete: ") + step)) << step;
    }
    EXPECT_FALSE(fs::exists(base_dir() / "vcredist"));
    EXPECT_FALSE(fs::exists(base_dir() / "directx.zip"));
    EXPECT_TRUE(fs::exists(base_dir() / "main.exe"));

    std::vector<std::string> box_titles;
    // Arranged before the click: the checks after it pump no events, so the box must be answered
    // while the click is still being handled.
    test_support::when_shown<QMessageBox>([&](QMessageBox* box) {
        box_titles.push_back(box->windowTitle().toStdString());
        box->accept();
    });
    QTest::mouseClick(child<SuccessPanel>(*window, "successPanel")->launch_button(),
                      Qt::LeftButton);
    EXPECT_EQ(box_titles, std::vector<std::string>{"Success"});
    EXPECT_FALSE(window->isVisible()) << "a successful launch closes the window";
    EXPECT_TRUE(logged_line(*this, "INFO Game launched successfully"));
    EXPECT_TRUE(logged_line(*this, "INFO Vireth Installer shutting down"));
    // The game's start shows only through the file it leaves behind, which may come after the
    // window has closed, hence the wait.
    const fs::path marker = base_dir() / "vireth_game_started.txt";
    ASSERT_TRUE(process_events_until([&] { return fs::exists(marker); }, 30000))
        << "the game never started";
}

// A client archive whose later entry is damaged: whatever runtimes are missing go in, the
// client does not, and the window never says the game is ready.
TEST_F(InstallerRoad, ADamagedClientArchiveNeverReachesTheReadyPhase) {
    fs::create_directories(published("x").parent_path());
    publish_demo_archives();
    // Has to follow publish_demo_archives, which would otherwise put the sound client back. The
    // damage sits in the second entry, so main.exe could already be unpacked when it is found, and
    // the checks below prove that it does not stay.
    publish("virethclient.zip", {{"entries",
                                  {{{"name", "main.exe"}, {"text", "MZ stand-in"}},
                                   {{"name", "data/level1.pak"},
                                    {"pattern", 65536},
                                    {"method", "deflated"},
                                    {"bad_crc", true}}}}});
    auto window = open_window();
    std::vector<UIPhase> phases;
    // Connected before any events are pumped, so the change to INSTALL_PHASE is the first one
    // recorded.
    QObject::connect(window.get(), &InstallerWindow::phase_changed, window.get(),
                     [&](UIPhase phase) { phases.push_back(phase); });
    ASSERT_TRUE(
        process_events_until([&] { return window->phase() == UIPhase::INSTALL_PHASE; }, 120000));
    QTest::mouseClick(child(*window, "autoInstallButton"), Qt::LeftButton);
    // The phase alone would not do: just after the click it can still be INSTALL_PHASE. Three
    // recorded changes mean that the install has both begun and ended.
    ASSERT_TRUE(process_events_until(
        [&] { return phases.size() >= 3 && window->phase() != UIPhase::INSTALLING; }, 90000))
        << "the log's last lines: " << last_lines(100);
    // Comparing the whole list also rules out a brief visit to READY_PHASE, which the final phase
    // alone would not show.
    EXPECT_EQ(phases, (std::vector<UIPhase>{UIPhase::INSTALL_PHASE, UIPhase::INSTALLING,
                                            UIPhase::INSTALL_PHASE}));
    EXPECT_EQ(child<QLabel>(*window, "statusLabel")->text(),
              QString::fromStdString("Game client installation failed: the downloaded client "
                                     "could not be unpacked. Try again; the log says what it "
                                     "held. Log: " +
                                     log_file_path().string()));
    EXPECT_FALSE(fs::exists(base_dir() / "main.exe")) << "no part of the client is left";
    EXPECT_FALSE(fs::exists(base_dir() / "data"));
    EXPECT_TRUE(child(*window, "downloadClientButton")->isVisible());
}

TEST_F(InstallerRoad, ClosingDuringASlowDownloadStopsCleansUpAndLogsTheShutdown) {
    config["vcredist_zip_url"] =
        test_support::HttpsTestServer::get().url("/_test/drip/1000000?interval=0.05");
    auto window = open_window();
    // Any phase after the checks will do, because the install is started directly on the session
    // and not through a button.
    ASSERT_TRUE(
        process_events_until([&] { return window->phase() != UIPhase::SYSTEM_CHECK; }, 120000));
    // A single-component install runs whatever the checks found.
    window->session().install(Requirement::VC_RUNTIME);
    // The partial file is the sign that the download is under way, so that closing meets a running
    // worker.
    const fs::path partial = partial_download_path(base_dir() / "vcredist.zip");
    ASSERT_TRUE(process_events_until([&] { return fs::exists(partial); }, 30000));
    // Closing asks first: the player says to stop.
    test_support::when_shown<QMessageBox>([](QMessageBox* question) {
        EXPECT_EQ(question->text(), "Stop the download? It continues where it stopped next time.");
        child<QAbstractButton>(*question, "stopButton")->click();
    });
    // The time covers the question, the stop and the wait for the worker, since close() returns
    // only after them.
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(window->close());
    EXPECT_LT(timer.elapsed(), 5000);
    // The stopped download removed its temporary itself, so the cleanup finds no archive.
    EXPECT_FALSE(fs::exists(partial)) << "the partial archive is removed";
    EXPECT_FALSE(fs::exists(base_dir() / "vcredist.zip"));
    const auto lines = logged();
    EXPECT_THAT(lines, Contains("INFO Window closing - performing cleanup"));
    // The player's stop is no error: what it ended is said at INFO.
    const auto stopped = std::find(lines.begin(), lines.end(), "INFO User chose to stop");
    // Needed before the range is built: with no such line the range would be empty, and Each
    // accepts an empty list.
    ASSERT_NE(stopped, lines.end());
    EXPECT_THAT(std::vector<std::string>(stopped, lines.end()),
                ::testing::Each(::testing::Not(::testing::StartsWith("ERROR"))));
    // The order at the end is fixed: the shutdown message is last but one and the rule line closes
    // the log.
    EXPECT_EQ(lines.back(), std::string("INFO ") + RULE_LINE);
    EXPECT_THAT(lines[lines.size() - 2], HasSubstr("Vireth Installer shutting down"));
    EXPECT_TRUE(window->findChildren<QThread*>().isEmpty()) << "every worker has ended and gone";
}

}  // namespace
}  // namespace vireth
