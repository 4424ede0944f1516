#include <algorithm>
#include <iterator>
#include <optional>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "engine/runtime/cleanup.h"
#include "engine/runtime/running_installers.h"
#include "engine/transfer/downloader.h"
#include "support/check_results.h"
#include "support/earlier_installer.h"
#include "support/https_test_server.h"
#include "support/install_fixture.h"
#include "support/log_reader.h"
#include "support/widget_testing.h"
#include "support/wine_prefix.h"
#include "ui/auto_install_worker.h"
#include "ui/check_worker.h"
#include "ui/install_session.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::four_results;
using test_support::HttpsTestServer;
using test_support::InstallFixture;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Registered during static initialisation, before the tests start, so the server is up for all of
// them. Google Test takes ownership of the environment; the pointer exists to make the call
// happen.
const auto* const SERVER_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new test_support::HttpsTestServerEnvironment);

// QThread::wait() synchronises through Qt's own futex-based locks. In an uninstrumented Qt,
// ThreadSanitizer cannot see that join, so under it the end of run() is announced explicitly:
// released on the worker's thread as it finishes, acquired here once wait() returns.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VIRETH_TSAN_JOIN 1
// Supplied by the sanitizer's runtime, so they are declared by hand and used only when building
// with it.
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif
#endif

// Has to be called before start(), so that the connection exists when the thread finishes. Without
// ThreadSanitizer it does nothing.
void announce_end(QThread& thread) {
#ifdef VIRETH_TSAN_JOIN
    // The thread object lives on the test's thread, so a default connection would queue the call
    // there. A direct one runs it on the finishing thread, where the release belongs.
    QObject::connect(
        &thread, &QThread::finished, &thread, [&thread] { __tsan_release(&thread); },
        Qt::DirectConnection);
#else
    (void)thread;
#endif
}

// Pairs with announce_end through the address of the thread object: what the worker wrote before
// its release is visible after this acquire.
void join(QThread& thread) {
    thread.wait();
#ifdef VIRETH_TSAN_JOIN
    __tsan_acquire(&thread);
#endif
}

// Every signal of one run, in the order the interface thread received them.
struct RunRecord {
    // Each signal as one line of text, such as "stage download" or "all true". Progress reports in
    // a row become a single "progress", because their number varies with the transfer.
    std::vector<std::string> events;
    // The reports themselves as (current, total), none left out: bytes during a download, archive
    // entries during an extraction.
    std::vector<std::pair<qint64, qint64>> progress;
    // "KEY STATUS" of each requirement checked again after its step.
    std::vector<std::string> checked;
    // Stays false if all_complete never arrived within the time limit.
    bool finished = false;
    bool success = false;
};

// Starts the worker and returns once its thread has ended and its signals have been delivered. The
// worker must not have been started yet, or early signals could be lost.
RunRecord run_to_end(AutoInstallWorker& worker, int timeout_ms = 60000) {
    RunRecord record;
    // Lives on this thread, so signals sent from the worker's thread are queued to it. The
    // handlers therefore run here, and the record needs no lock.
    QObject receiver;
    QObject::connect(&worker, &AutoInstallWorker::stage_changed, &receiver,
                     [&](InstallStage stage) {
                         // Indexed by the numeric value of the stage, so the names must stay in
                         // the order of InstallStage.
                         static const char* const NAMES[] = {"stage download", "stage extract",
                                                             "stage installer"};
                         record.events.push_back(NAMES[static_cast<int>(stage)]);
                     });
    QObject::connect(&worker, &AutoInstallWorker::progress, &receiver,
                     [&](qint64 current, qint64 total) {
                         // Adds an entry only where a run of reports begins: three reports, a
                         // status and two more reports give "progress", the status, "progress".
                         if (record.events.empty() || record.events.back() != "progress") {
                             record.events.push_back("progress");
                         }
                         record.progress.emplace_back(current, total);
                     });
    QObject::connect(&worker, &AutoInstallWorker::status, &receiver, [&](const QString& text) {
        record.events.push_back("status " + text.toStdString());
    });
    QObject::connect(&worker, &AutoInstallWorker::step_complete, &receiver,
                     [&](Requirement step, bool success, const QString& error) {
                         // The error comes last and is empty on success, so a successful step ends
                         // in a space: "step directx true ".
                         record.events.push_back("step " + std::string(requirement_info(step).key) +
                                                 " " + (success ? "true" : "false") + " " +
                                                 error.toStdString());
                     });
    QObject::connect(&worker, &AutoInstallWorker::requirement_checked, &receiver,
                     [&](Requirement requirement, const CheckResult& result) {
                         record.checked.push_back(std::string(requirement_info(requirement).key) +
                                                  " " + std::string(display_value(result.status)));
                     });
    QObject::connect(&worker, &AutoInstallWorker::all_complete, &receiver, [&](bool success) {
        record.events.push_back(std::string("all ") + (success ? "true" : "false"));
        record.finished = true;
        record.success = success;
    });
    worker.start();
    // Both conditions are needed: all_complete is sent from inside run(), so the thread may still
    // be going when it arrives.
    test_support::process_events_until([&] { return record.finished && worker.isFinished(); },
                                       timeout_ms);
    // After a timeout this still blocks until the run ends by itself, so the worker is never
    // destroyed while running.
    worker.wait();
    // Delivers what is still queued while the receiver and the record exist.
    QCoreApplication::processEvents();
    return record;
}

class AutoInstallTest : public ::testing::Test, public InstallFixture {};

// The status a running installer shows once a second: "... 0:03 of 10:00".
const std::regex INSTALLER_TIME_STATUS(
    "status Running (VC\\+\\+|DirectX) installer\\.\\.\\. "
    "[0-9]+:[0-9]{2} of 10:00");

// Drops just the lines with a time in them. The plain "status Running DirectX installer..." stays,
// because regex_match has to match the whole line.
std::vector<std::string> without_installer_time(const std::vector<std::string>& events) {
    std::vector<std::string> kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
                 [](const auto& event) { return !std::regex_match(event, INSTALLER_TIME_STATUS); });
    return kept;
}

TEST_F(AutoInstallTest, EmptyMapInstallsNothingAndSucceeds) {
    AutoInstallWorker worker(base_dir(), read_settings(config), {});
    const RunRecord record = run_to_end(worker);
    EXPECT_THAT(record.events, ElementsAre("all true"));
    EXPECT_THAT(logged(), ElementsAre("INFO Auto-install sequence starting...",
                                      "INFO Auto-install sequence complete"));
}

TEST_F(AutoInstallTest, OnlyMissingEntriesRunAndOthersAreSkipped) {
    // Nothing is published: a component that ran would fail its download.
    InstallSession session(base_dir(), config);
    // The arguments are architecture, VC++, DirectX and game files. The one that is missing is the
    // architecture, which has no install step; an error or a pending check does not count as
    // missing.
    session.report_check_results(four_results(CheckStatus::MISSING, CheckStatus::OK,
                                              CheckStatus::ERROR, CheckStatus::WAITING));
    session.install_all_missing();
    // The session owns its worker, so there is no record here, and the end of the run is read from
    // the log.
    ASSERT_TRUE(test_support::process_events_until(
        [&] {
            const auto lines = logged();
            return std::find(lines.begin(), lines.end(),
                             "INFO Installation complete. Success: True") != lines.end();
        },
        60000));
    const auto lines = logged();
    EXPECT_THAT(lines, Contains("INFO Auto-install sequence complete"));
    for (const std::string& line : lines) {
        // Each step logs a "Step: " line when it begins, so the absence of one shows that nothing
        // was started.
        EXPECT_FALSE(line.starts_with("INFO Step: ")) << line;
    }
}

// None of the three steps needs another: a failed one leaves the next their turn, each step's
// requirement is checked again for its card, and the run ends as failed.
TEST_F(AutoInstallTest, AFailedVcDownloadLeavesTheOtherStepsTheirTurn) {
    publish_runtime("directx.zip", "install_directx.bat", 0);
    publish_client_with_main_exe();
    AutoInstallWorker worker(
        base_dir(), read_settings(config),
        {Requirement::VC_RUNTIME, Requirement::DIRECTX, Requirement::GAME_FILES});
    const RunRecord record = run_to_end(worker);
    std::vector<std::string> steps;
    std::copy_if(record.events.begin(), record.events.end(), std::back_inserter(steps),
                 [](const std::string& event) {
                     return event.starts_with("step ") || event.starts_with("all ");
                 });
    EXPECT_THAT(steps, ElementsAre("step vcruntime false Failed to download VC++ installer",
                                   "step directx true ", "step game_files true ", "all false"));
    ASSERT_EQ(record.checked.size(), 3u);
    EXPECT_EQ(record.checked[0].substr(0, 10), "vcruntime ");
    EXPECT_EQ(record.checked[2], "game_files OK");
    const auto lines = logged();
    EXPECT_THAT(lines, Contains("ERROR VC++ step failed: Failed to download VC++ installer"));
    EXPECT_THAT(lines, Contains("ERROR Error: HTTP error: 404"));
    EXPECT_THAT(lines, Contains("INFO Step: Installing DirectX Runtime"));
    EXPECT_TRUE(fs::exists(base_dir() / "main.exe"));
}

TEST_F(AutoInstallTest, ClientStepForwardsDownloadAndExtractionProgressInOrder) {
    publish_client_with_main_exe();
    AutoInstallWorker worker(base_dir(), read_settings(config), {Requirement::GAME_FILES});
    const RunRecord record = run_to_end(worker);
    EXPECT_THAT(
        record.events,
        ElementsAre("status Downloading game client...", "status Downloading game client...",
                    "stage download", "progress", "status Extracting game client...",
                    "stage extract", "progress", "status Moving game client into place...",
                    "step game_files true ", "all true"));
    const qint64 archive_size = static_cast<qint64>(fs::file_size(published("virethclient.zip")));
    ASSERT_GE(record.progress.size(), 4u);
    const auto last_download = record.progress.end() - 4;
    EXPECT_EQ(*last_download, std::make_pair(archive_size, archive_size));
    EXPECT_THAT(std::vector(record.progress.end() - 3, record.progress.end()),
                ElementsAre(std::make_pair(1, 3), std::make_pair(2, 3), std::make_pair(3, 3)));
    EXPECT_TRUE(fs::exists(base_dir() / "data" / "level1.pak"));
    EXPECT_FALSE(fs::exists(base_dir() / "virethclient.zip"));
}

TEST_F(AutoInstallTest, DigestMismatchFailsTheDownloadStep) {
    publish_client_with_main_exe();
    config["client_zip_sha256"] = std::string(64, 'a');
    AutoInstallWorker worker(base_dir(), read_settings(config), {Requirement::GAME_FILES});
    const RunRecord record = run_to_end(worker);
    EXPECT_THAT(record.events, Contains("step game_files false Download failed: Failed to download "
                                        "game client"));
    EXPECT_FALSE(record.success);
    EXPECT_FALSE(fs::exists(base_dir() / "virethclient.zip"));
    EXPECT_THAT(logged(), Contains("ERROR Client step failed: Download failed: Failed to download "
                                   "game client"));
    // The cause is the digest, not any other failure of the download.
    EXPECT_THAT(logged(), Contains(::testing::HasSubstr("SHA-256 mismatch: expected " +
                                                        std::string(64, 'a'))));
}

TEST_F(AutoInstallTest, ServerWithoutLengthGivesTotalZeroOnEveryDownloadReport) {
    config["vcredist_zip_url"] = HttpsTestServer::get().url("/_test/chunked/50000");
    AutoInstallWorker worker(base_dir(), read_settings(config), {Requirement::VC_RUNTIME});
    const RunRecord record = run_to_end(worker);
    // The body is no archive, so the run stops at the extraction, after the whole download.
    EXPECT_THAT(record.events, Contains("step vcruntime false Failed to extract VC++ installer"));
    ASSERT_FALSE(record.progress.empty());
    for (const auto& [current, total] : record.progress) {
        EXPECT_EQ(total, 0);
    }
    EXPECT_EQ(record.progress.back().first, 50000);
    EXPECT_TRUE(fs::exists(base_dir() / "vcredist.zip")) << "a failed step leaves its files";
}

TEST_F(AutoInstallTest, StopDuringSlowDownloadEndsTheRunWithinASecond) {
    config["vcredist_zip_url"] = HttpsTestServer::get().url("/_test/drip/100000?interval=0.05");
    AutoInstallWorker worker(base_dir(), read_settings(config), {Requirement::VC_RUNTIME});
    QObject receiver;
    bool progressed = false;
    QObject::connect(&worker, &AutoInstallWorker::progress, &receiver,
                     [&](qint64, qint64) { progressed = true; });
    worker.start();
    ASSERT_TRUE(test_support::process_events_until([&] { return progressed; }, 10000));
    QElapsedTimer timer;
    timer.start();
    worker.request_stop();
    ASSERT_TRUE(worker.wait(5000));
    EXPECT_LT(timer.elapsed(), 1000);
    // The stopped download closed and removed its temporary; no archive took its place.
    EXPECT_FALSE(fs::exists(partial_download_path(base_dir() / "vcredist.zip")));
    EXPECT_FALSE(fs::exists(base_dir() / "vcredist.zip"));
}

// The batch files run in Windows' cmd: natively, Wine's.
TEST_F(AutoInstallTest, OnlyDirectXMissingRunsOnlyDirectX) {
    publish_runtime("directx.zip", "install_directx.bat", 0);
    AutoInstallWorker worker(base_dir(), read_settings(config), {Requirement::DIRECTX});
    const RunRecord record = run_to_end(worker);
    // However long cmd takes to start here, the seconds it shows are not what this test is about.
    EXPECT_THAT(without_installer_time(record.events),
                ElementsAre("status Installing DirectX...", "status Downloading DirectX Runtime...",
                            "stage download", "progress", "status Extracting DirectX installer...",
                            "stage extract", "progress", "status Running DirectX installer...",
                            "stage installer", "step directx true ", "all true"));
    const auto lines = logged();
    const std::vector<std::string> stages = {
        "INFO Step: Installing DirectX Runtime", "INFO Starting DirectX installation sequence",
        "INFO Downloading DirectX ZIP",          "INFO DirectX download complete",
        "INFO Extracting DirectX ZIP",           "INFO DirectX extraction complete",
        "INFO Running DirectX installer",        "INFO DirectX installation completed successfully",
        "INFO DirectX installation complete",    "INFO Cleaning up DirectX files",
        "INFO DirectX cleanup complete",         "INFO Auto-install sequence complete"};
    auto position = lines.begin();
    for (const std::string& stage : stages) {
        position = std::find(position, lines.end(), stage);
        ASSERT_NE(position, lines.end()) << "missing or out of order: " << stage;
    }
    EXPECT_FALSE(fs::exists(base_dir() / "directx.zip"));
    EXPECT_FALSE(fs::exists(base_dir() / "directx"));
}

TEST_F(AutoInstallTest, FailingDirectXInstallerLeavesItsArchiveAndFolder) {
    publish_runtime("directx.zip", "install_directx.bat", 3);
    AutoInstallWorker worker(base_dir(), read_settings(config), {Requirement::DIRECTX});
    const RunRecord record = run_to_end(worker);
    EXPECT_THAT(record.events,
                Contains("step directx false DirectX installation failed (exit code: 3)"));
    EXPECT_THAT(logged(), Contains("ERROR DirectX install failed: DirectX installation failed "
                                   "(exit code: 3)"));
    EXPECT_TRUE(fs::exists(base_dir() / "directx.zip"));
    EXPECT_TRUE(fs::exists(base_dir() / "directx" / "install_directx.bat"));
}

// Closing the window stops the worker, waits for it and cleans up; the batch file a stop left
// running keeps its folder and archive until it has ended.
TEST_F(AutoInstallTest, CloseDuringARuntimeInstallerKeepsItsFolderUntilItEnds) {
    publish("vcredist.zip",
            {{"entries",
              {{{"name", "install_vcredist.bat"},
                {"text", "@echo off\r\nping -n 5 127.0.0.1 >nul\r\necho done> finished.txt\r\n"}},
               {{"name", "payload.dll"}, {"text", "the runtime"}}}}});
    AutoInstallWorker worker(base_dir(), read_settings(config), {Requirement::VC_RUNTIME});
    const fs::path folder = base_dir() / "vcredist";
    worker.start();
    ASSERT_TRUE(test_support::process_events_until(
        [&] { return !running_installers::running_below(folder).empty(); }, 30000));
    worker.request_stop();
    ASSERT_TRUE(worker.wait(5000));

    cleanup::full_cleanup(base_dir(), read_settings(config), std::chrono::milliseconds(200));
    EXPECT_TRUE(fs::exists(folder / "payload.dll"));
    EXPECT_TRUE(fs::exists(base_dir() / "vcredist.zip"));
    EXPECT_THAT(logged(),
                Contains("WARNING Leaving " + folder.string() + " and " +
                         (base_dir() / "vcredist.zip").string() + ": its installer " +
                         (folder / "install_vcredist.bat").string() + " is still running"));

    ASSERT_TRUE(running_installers::wait_until_none_below(folder, std::chrono::seconds(30)));
    EXPECT_TRUE(fs::exists(folder / "finished.txt")) << "the batch file found its folder intact";
    cleanup::full_cleanup(base_dir(), read_settings(config));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(base_dir() / "vcredist.zip"));
}

// An installer that an earlier run left running in the runtime's folder (the window closed
// during it) is waited for before anything is downloaded, and the player is told why; the new
// one starts only after its end.
TEST_F(AutoInstallTest, ARuntimeInstallWaitsForTheInstallerOfAnEarlierRun) {
    publish("vcredist.zip", {{"entries",
                              {{{"name", "install_vcredist.bat"},
                                {"text",
                                 "@echo off\r\nif exist ..\\earlier_finished.txt (echo after> "
                                 "..\\order.txt) else (echo before> ..\\order.txt)\r\n"}}}}});
    const fs::path batch = base_dir() / "vcredist" / "install_vcredist.bat";
    test_support::EarlierInstaller earlier(
        batch, "ping -n 3 127.0.0.1 >nul\r\necho done> ..\\earlier_finished.txt");
    AutoInstallWorker worker(base_dir(), read_settings(config), {Requirement::VC_RUNTIME});

    const RunRecord record = run_to_end(worker);

    EXPECT_TRUE(record.success);
    ASSERT_GE(record.events.size(), 3u);
    EXPECT_THAT(std::vector(record.events.begin(), record.events.begin() + 3),
                ElementsAre("status Installing VC++ Runtime...",
                            "status Waiting for the VC++ installer of an earlier run to finish...",
                            "status Downloading VC++ Runtime..."));
    EXPECT_EQ(test_support::read_file(base_dir() / "order.txt"), "after\r\n");
    EXPECT_THAT(logged(), Contains("INFO Waiting for " + batch.string() +
                                   " to finish: it is still running from an earlier run"));
}

// The player sees the time the installer has taken against its limit, once a second, rather
// than a promise of a few minutes.
TEST_F(AutoInstallTest, ARunningInstallerShowsItsTimeAgainstTheLimitOnceASecond) {
    publish("vcredist.zip", {{"entries",
                              {{{"name", "install_vcredist.bat"},
                                {"text", "@echo off\r\nping -n 4 127.0.0.1 >nul\r\n"}}}}});
    AutoInstallWorker worker(base_dir(), read_settings(config), {Requirement::VC_RUNTIME});

    const RunRecord record = run_to_end(worker);

    EXPECT_TRUE(record.success);
    const auto running =
        std::find(record.events.begin(), record.events.end(), "status Running VC++ installer...");
    ASSERT_NE(running, record.events.end());
    ASSERT_EQ(*(running + 1), "stage installer");
    std::vector<std::string> times;
    for (auto event = running + 2; event != record.events.end() && event->starts_with("status");
         ++event) {
        times.push_back(*event);
    }
    ASSERT_GE(times.size(), 2u) << "the batch file waits three seconds";
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(times[i],
                  "status Running VC++ installer... 0:0" + std::to_string(i + 1) + " of 10:00");
    }
    EXPECT_EQ(record.events.back(), "all true");
}

// A configured runtime folder name is checked before anything is downloaded.
struct FolderNameCase {
    // Key of the requirement whose step runs, as requirement_named takes it.
    const char* step;
    // Config entry that receives the folder name; the error message quotes it too.
    const char* key;
    const char* name;
};

class RuntimeFolderNameTest : public AutoInstallTest,
                              public ::testing::WithParamInterface<FolderNameCase> {};

TEST_P(RuntimeFolderNameTest, FailsTheStepBeforeAnythingIsDownloaded) {
    const FolderNameCase& c = GetParam();
    publish_runtime("vcredist.zip", "install_vcredist.bat", 0);
    publish_runtime("directx.zip", "install_directx.bat", 0);
    std::string name = c.name;
    if (name == "<absolute>") {
        name = (base_dir().parent_path() / "elsewhere").string();
    }
    config[c.key] = name;
    AutoInstallWorker worker(base_dir(), read_settings(config), {*requirement_named(c.step)});
    const RunRecord record = run_to_end(worker);
    const std::string message = std::string("Invalid ") + c.key + " '" + name +
                                "': not a plain folder name in the base directory";
    EXPECT_THAT(record.events, Contains("step " + std::string(c.step) + " false " + message));
    EXPECT_THAT(logged(), Contains("ERROR " + message));
    EXPECT_THAT(record.progress, ::testing::IsEmpty());
    EXPECT_TRUE(fs::is_empty(base_dir()));
    EXPECT_FALSE(fs::exists(base_dir().parent_path() / "elsewhere"));
    EXPECT_FALSE(fs::exists(base_dir().parent_path() / "x"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RuntimeFolderNameTest,
    ::testing::Values(FolderNameCase{"vcruntime", "vcredist_folder_name", "../x"},
                      FolderNameCase{"vcruntime", "vcredist_folder_name", "<absolute>"},
                      FolderNameCase{"vcruntime", "vcredist_folder_name", ".."},
                      FolderNameCase{"directx", "directx_folder_name", "a\\b"},
                      FolderNameCase{"directx", "directx_folder_name", "C:x"},
                      FolderNameCase{"directx", "directx_folder_name", "."}),
    [](const auto& test) {
        // Test names allow only letters, digits and underscores, so the folder name cannot be part
        // of them. The index keeps them distinct: "vcruntime_0" to "directx_5".
        return std::string(test.param.step) + "_" + std::to_string(test.index);
    });

TEST(CheckWorker, DeliversTheFourResultsThroughItsOwnSignal) {
    test_support::TempDir base;
    ConfigMap config = DEFAULT_CONFIG;
    config["directx_dlls"] = ConfigMap::array();
    CheckWorker worker(read_settings(config), base.path());
    // A QSignalSpy would record these signals on the worker's thread, racing the reads here;
    // a receiver living on this thread gets them queued, as the window does.
    QObject receiver;
    std::optional<CheckResults> delivered;
    QObject::connect(&worker, &CheckWorker::results_ready, &receiver,
                     [&](const CheckResults& results) { delivered = results; });
    announce_end(worker);
    worker.start();
    ASSERT_TRUE(test_support::process_events_until(
        [&] { return delivered.has_value() && worker.isFinished(); }, 60000));
    join(worker);
    for (const Requirement requirement : ALL_REQUIREMENTS) {
        EXPECT_NE((*delivered)[requirement].status, CheckStatus::WAITING)
            << requirement_info(requirement).key;
    }
    EXPECT_EQ((*delivered)[Requirement::GAME_FILES].status, CheckStatus::MISSING);
}

}  // namespace
}  // namespace vireth
