// Pausing a download and continuing it, in this run and at the next start, and the download's
// size on the game's card, in-process on the offscreen platform against the local HTTPS server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <sstream>

#include "engine/core/logger.h"
#include "engine/transfer/transfer_public.h"
#include "support/check_results.h"
#include "support/https_test_server.h"
#include "support/install_fixture.h"
#include "support/widget_testing.h"
#include "support/window_driver.h"
#include "ui/components/check_card.h"
#include "ui/components/download_stats.h"
#include "ui/components/modern_button.h"
#include "ui/components/modern_progress.h"
#include "ui/components/pause_button.h"
#include "ui/installer_window.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::child;
using test_support::four_results;
using test_support::process_events_until;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Long enough for a download of it at RATE to be paused on its way.
constexpr int ARCHIVE_PATTERN_BYTES = 600000;
// Sent to the server in the archive's URL. A higher rate leaves less time between the bar passing
// 5 and the end of the download, which is when Pause has to be pressed.
constexpr int RATE = 150000;

// Publishes a client archive on the local server, opens windows on base_dir() and brings a
// download to its paused state. A test changes config first, then calls open_window, then
// download_and_pause, and afterwards compares the part on disk with what the window shows and what
// the server was asked.
class PauseDownloadTest : public ::testing::Test, public test_support::InstallFixture {
protected:
    PauseDownloadTest() {
        publish("virethclient.zip",
                {{"entries",
                  {{{"name", "main.exe"}, {"text", "MZ stand-in"}},
                   {{"name", "data/level1.pak"}, {"pattern", ARCHIVE_PATTERN_BYTES}}}}});
        // The archive's name and the server's record of its requests are the test's own.
        _id = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The URL carries _id, so it can be built only once _id is set.
        config["client_download_url"] = client_url(RATE);
    }

    // The server looks the archive up by its path below the served folder, written with forward
    // slashes on every platform. The id ties the requests to this test, which lets ranges_asked
    // read back its own requests alone.
    std::string client_url(int rate) const {
        const std::string name =
            published("virethclient.zip")
                .lexically_relative(test_support::HttpsTestServer::get().serve_dir())
                .generic_string();
        return test_support::HttpsTestServer::get().url(
            "/_test/published?name=" + name + "&id=" + _id + "&rate=" + std::to_string(rate));
    }

    // The percentages in these tests are taken from the size of the zip file itself, not from
    // ARCHIVE_PATTERN_BYTES, which is the length of one entry before packing.
    std::uintmax_t archive_size() const { return fs::file_size(published("virethclient.zip")); }
    fs::path archive() const { return base_dir() / "virethclient.zip"; }
    // Asks the engine's own function for the path, so the tests look where the download writes.
    fs::path part() const { return partial_download_path(archive()); }

    // The Range header of each request the server had for the archive, less the start's
    // question for its length.
    std::vector<std::string> ranges_asked() const {
        // Kept beside the install folder, not in it, so that asking leaves the folder under test
        // unchanged.
        const fs::path answer = base_dir().parent_path() / "ranges.txt";
        // An earlier answer must not be left to be read, or continued, if this request fails.
        // Removing a file that does not exist is no error.
        fs::remove(answer);
        EXPECT_TRUE(download_file(
            test_support::HttpsTestServer::get().url("/_test/ranges?id=" + _id), answer));
        // A request without a Range header is an empty line and is kept as "". For example, the
        // lines "bytes=0-0", "" and "bytes=250000-" give the list "", "bytes=250000-".
        std::istringstream lines(test_support::read_file(answer));
        std::vector<std::string> ranges;
        for (std::string line; std::getline(lines, line);) {
            // This range asks for a single byte; the reply's Content-Range header tells the length
            // of the whole file.
            if (line != "bytes=0-0") {
                ranges.push_back(line);
            }
        }
        return ranges;
    }

    // Writes config as it stands now, so a change made after this call does not reach the window.
    // Calling it again on the same folder plays the next start of the program.
    std::unique_ptr<InstallerWindow> open_window() {
        test_support::write_file(base_dir() / "config.json", config.dump());
        auto window = test_support::window_for(base_dir());
        // Attached before show(), so that a check begun by showing the window is counted too. Each
        // window gets a new counter, so wait_for(1) after a second start waits for that window's
        // own check.
        _checks = std::make_unique<test_support::CheckCounter>(*window);
        window->show();
        return window;
    }

    // Compares whole lines, level included, so the text passed in has to begin with "INFO " or the
    // like.
    bool logged_line(const std::string& line) const {
        const auto lines = logged();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The client's download started from the game's button and paused on its way; the worker
    // has ended and its part is on disk.
    void download_and_pause(InstallerWindow& window) {
        // The window's own check has to be in first, or its results could arrive later and replace
        // the ones reported below. A failed ASSERT leaves only this helper, which is why callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(_checks->wait_for(1));
        // With only the game files missing, the outcome does not depend on which runtimes the
        // machine running the test has.
        window.session().report_check_results(
            four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK, CheckStatus::MISSING));
        QTest::mouseClick(child<ModernButton>(window, "downloadClientButton"), Qt::LeftButton);
        auto* pause = child<PauseButton>(window, "pauseButton");
        auto* bar = child<ModernProgressBar>(window, "progressBar");
        // A bar above 5 shows that bytes have arrived, so the pause leaves a part worth
        // continuing.
        ASSERT_TRUE(process_events_until(
            [&] { return pause->isVisible() && pause->isEnabled() && bar->value() > 5; }, 30000));
        EXPECT_FALSE(child<ModernButton>(window, "autoInstallButton")->isVisible())
            << "the first row holds Pause in its place";
        // The keyboard reaches it: Space presses the focused button.
        pause->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pause, Qt::Key_Space);
        ASSERT_TRUE(process_events_until(
            [&] {
                return logged_line(
                    "INFO Install paused; its download continues when the player asks");
            },
            30000));
        // One more pass delivers what was queued for the window by the time the line was logged,
        // so callers find the button and the labels in their paused state.
        QCoreApplication::processEvents();
    }

    std::string _id;
    std::unique_ptr<test_support::CheckCounter> _checks;
};

TEST_F(PauseDownloadTest, PauseKeepsThePartAndContinueFetchesOnlyTheRest) {
    auto window = open_window();
    ASSERT_NO_FATAL_FAILURE(download_and_pause(*window));

    ASSERT_TRUE(fs::exists(part()));
    ASSERT_TRUE(read_resume_record(archive()).has_value());
    // Measured while paused, when nothing writes to the part; the texts and the Range header below
    // are all worked out from it.
    const std::uintmax_t kept = fs::file_size(part());
    // A part that was empty or already whole would make the check of the continued request
    // meaningless.
    ASSERT_GT(kept, 0U);
    ASSERT_LT(kept, archive_size());
    auto* pause = child<PauseButton>(*window, "pauseButton");
    EXPECT_EQ(pause->text(), "Continue");
    EXPECT_EQ(pause->accessibleName(), "Continue download");
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_EQ(window->focusWidget(), pause) << "the focus stays on the button it pressed";
    // The division drops the fraction: 250000 bytes kept of 601000 give 41, not 42.
    EXPECT_EQ(child<QLabel>(*window, "statusLabel")->text().toStdString(),
              "Paused - " + std::to_string(kept * 100 / archive_size()) +
                  " % of the game client downloaded");
    auto* bar = child<ModernProgressBar>(*window, "progressBar");
    EXPECT_EQ(bar->value(), static_cast<int>(kept * 100 / archive_size()))
        << "the bar stays where the download stopped";
    auto* stats = child<DownloadStats>(*window, "downloadStats");
    EXPECT_THAT(stats->left_label()->text().toStdString(),
                StartsWith(std::to_string(kept * 100 / archive_size()) + "%"));
    EXPECT_EQ(stats->right_label()->text(), "Paused");
    // A pause is no phase of its own: the window still counts as installing.
    EXPECT_EQ(window->phase(), UIPhase::INSTALLING);
    EXPECT_THAT(logged(), Contains("INFO Step paused: game_files"));

    QTest::keyClick(pause, Qt::Key_Space);
    // Read straight after the key press, without processing events, so the button has to change
    // its text at once and not when the worker starts again.
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_EQ(pause->accessibleName(), "Pause download");
    ASSERT_TRUE(process_events_until(
        [&] { return logged_line("INFO Installation complete. Success: True"); }, 60000));
    EXPECT_TRUE(fs::exists(base_dir() / "main.exe"));
    EXPECT_FALSE(fs::exists(part()));
    // With 250000 bytes kept, offsets 0 to 249999 are on disk, so the request continues at
    // "bytes=250000-". The length question is already filtered out.
    EXPECT_THAT(ranges_asked(), ElementsAre("", "bytes=" + std::to_string(kept) + "-"))
        << "the whole file once, then only what the part lacked";
}

TEST_F(PauseDownloadTest, ClosingWhilePausedAsksNothingAndKeepsThePart) {
    auto window = open_window();
    ASSERT_NO_FATAL_FAILURE(download_and_pause(*window));
    // A question would hold the close in its own loop: answered there, and counted.
    bool asked = false;
    // The timer fires only while an event loop runs. If closing opened a question, the question's
    // own loop would let the timer press its button, so the test would fail at the check of asked
    // and not hang.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // A message box is a window of its own, so it is searched for among the top-level widgets.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* question = qobject_cast<QMessageBox*>(widget);
                question && question->isVisible()) {
                asked = true;
                child<QAbstractButton>(*question, "stopButton")->click();
            }
        }
    });
    answer.start(10);
    QTest::mouseClick(child<ModernButton>(*window, "exitButton"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(asked) << "nothing runs while paused";
    EXPECT_TRUE(fs::exists(part()));
    EXPECT_TRUE(read_resume_record(archive()).has_value());
}

TEST_F(PauseDownloadTest, TheNextStartNamesTheKeptPartAndItsButtonContinuesIt) {
    std::string archive_bytes = test_support::read_file(published("virethclient.zip"));
    // Set before the first window opens, so both starts read the same digest from config.json.
    config["client_zip_sha256"] = sha256_hex(archive_bytes);
    {
        // The block destroys the first window, so the second start can know of the download only
        // from what is on disk.
        auto window = open_window();
        ASSERT_NO_FATAL_FAILURE(download_and_pause(*window));
        window->close();
    }
    const std::uintmax_t kept = fs::file_size(part());
    const std::string percent = std::to_string(kept * 100 / archive_size());

    auto window = open_window();
    ASSERT_TRUE(_checks->wait_for(1));
    auto* main_button = child<ModernButton>(*window, "autoInstallButton");
    EXPECT_EQ(main_button->text().toStdString(), "Continue download (" + percent + " %)");
    EXPECT_EQ(main_button->accessibleName().toStdString(), "Continue download (" + percent + " %)");
    // Read before any results are reported, so the text comes from the window's own check of the
    // folder.
    EXPECT_EQ(
        child<CheckCard>(*window, "gameCard")->subtitle_text().toStdString(),
        "main.exe not found. Kept: " + format_size(kept) + " of " + format_size(archive_size()));

    // Leaves the game files as the only thing to install, so the main button's run consists of the
    // kept download alone.
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK, CheckStatus::MISSING));
    QTest::mouseClick(main_button, Qt::LeftButton);
    ASSERT_TRUE(process_events_until(
        [&] { return logged_line("INFO Installation complete. Success: True"); }, 60000));
    EXPECT_TRUE(fs::exists(base_dir() / "main.exe"));
    // Both starts use the same id, so the list holds the first window's full request followed by
    // the second window's request for the rest.
    EXPECT_THAT(ranges_asked(), ElementsAre("", "bytes=" + std::to_string(kept) + "-"));
}

// A runtime's download paused and the window closed: the next start names its kept part on its
// card and on the main button.
TEST_F(PauseDownloadTest, ARuntimesKeptPartIsNamedAtTheNextStart) {
    publish("vcredist.zip",
            {{"entries",
              {{{"name", "install_vcredist.bat"}, {"text", "@echo off\r\nexit /b 0\r\n"}},
               {{"name", "payload.bin"}, {"pattern", ARCHIVE_PATTERN_BYTES}}}}});
    const fs::path vcredist = published("vcredist.zip");
    // The "-vc" ending gives the runtime's requests a record apart from the client archive's.
    config["vcredist_zip_url"] = test_support::HttpsTestServer::get().url(
        "/_test/published?name=" +
        vcredist.lexically_relative(test_support::HttpsTestServer::get().serve_dir())
            .generic_string() +
        "&id=" + _id + "-vc&rate=" + std::to_string(RATE));
    config["vcredist_zip_sha256"] = sha256_hex(test_support::read_file(vcredist));
    // Hides the fixture's part() within this test, as that one names the client's part and not the
    // runtime's.
    const fs::path part = partial_download_path(base_dir() / "vcredist.zip");
    {
        auto window = open_window();
        ASSERT_TRUE(_checks->wait_for(1));
        // The second result stands for the VC++ runtime, so it is the one reported missing here.
        window->session().report_check_results(
            four_results(CheckStatus::OK, CheckStatus::MISSING, CheckStatus::OK, CheckStatus::OK));
        QTest::mouseClick(child<ModernButton>(*window, "installVcButton"), Qt::LeftButton);
        auto* pause = child<PauseButton>(*window, "pauseButton");
        auto* bar = child<ModernProgressBar>(*window, "progressBar");
        ASSERT_TRUE(
            process_events_until([&] { return pause->isEnabled() && bar->value() > 5; }, 30000));
        pause->click();
        ASSERT_TRUE(process_events_until(
            [&] {
                return logged_line(
                    "INFO Install paused; its download continues when the player asks");
            },
            30000));
        // The same rounding down as for the game client, but measured against the runtime's
        // archive.
        EXPECT_EQ(child<QLabel>(*window, "statusLabel")->text().toStdString(),
                  "Paused - " +
                      std::to_string(fs::file_size(part) * 100 / fs::file_size(vcredist)) +
                      " % of the VC++ Runtime downloaded");
        window->close();
    }
    ASSERT_TRUE(fs::exists(part));
    // Read again after the window is gone, so the expected texts match what the next start finds
    // on disk.
    const std::uintmax_t kept = fs::file_size(part);
    auto window = open_window();
    ASSERT_TRUE(_checks->wait_for(1));
    // The missing runtime is reported again, as the machine running the test may have it
    // installed, in which case the window's own check would not name it as missing.
    window->session().report_check_results(
        four_results(CheckStatus::OK, CheckStatus::MISSING, CheckStatus::OK, CheckStatus::OK));
    EXPECT_EQ(child<CheckCard>(*window, "vcCard")->subtitle_text().toStdString(),
              "VC++ runtime not found. Kept: " + format_size(kept) + " of " +
                  format_size(fs::file_size(vcredist)));
    EXPECT_EQ(child<ModernButton>(*window, "autoInstallButton")->text().toStdString(),
              "Continue download (" + std::to_string(kept * 100 / fs::file_size(vcredist)) + " %)");
}

TEST_F(PauseDownloadTest, TheCardShowsTheDownloadSizeOnceTheServerHasSaidIt) {
    auto window = open_window();
    auto* card = child<CheckCard>(*window, "gameCard");
    const std::string expected = "main.exe not found. Download: " + format_size(archive_size());
    // The length comes from the server some time after the card is first shown, so the full text
    // is waited for. The card's text is put into the message only if the wait fails.
    EXPECT_TRUE(process_events_until(
        [&] { return card->subtitle_text().toStdString() == expected; }, 30000))
        << card->subtitle_text().toStdString();
    // ElementsAre() without arguments matches only an empty list: showing the size must not start
    // the download itself.
    EXPECT_THAT(ranges_asked(), ElementsAre()) << "only the length was asked for";
}

TEST_F(PauseDownloadTest, AServerThatDoesNotAnswerAddsNothingToTheCard) {
    config["client_download_url"] = test_support::HttpsTestServer::get().url("/_test/status/404");
    auto window = open_window();
    ASSERT_TRUE(_checks->wait_for(1));
    auto* card = child<CheckCard>(*window, "gameCard");
    // That nothing was added can be checked only once the question has failed, so the test waits
    // for the log line that says so.
    ASSERT_TRUE(process_events_until(
        [&] {
            return logged_line(
                "INFO The server did not say how long the game client's download is");
        },
        30000));
    // Lets an update already queued for the card arrive, so the exact comparison below would
    // notice it.
    QCoreApplication::processEvents();
    EXPECT_EQ(card->subtitle_text(), "main.exe not found");
}

}  // namespace
}  // namespace vireth
