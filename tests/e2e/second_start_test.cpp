// A second start of the real executable in a game folder whose window is open: the window comes
// forward and the second start ends at once; a window whose copy hangs gets the old box.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>

#include "engine/core/game_folder_lock.h"
#include "engine/core/logger.h"
#include "engine/core/running_window.h"
#include "support/background_program.h"
#include "support/log_reader.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vireth {
namespace {

using test_support::BackgroundProgram;
using test_support::log_messages;
using test_support::read_file;
using test_support::TempDir;
using test_support::wait_until;
using test_support::write_file;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class SecondStart : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(VIRETH_INSTALLER_EXE, program());
        write_file(_base / "config.json", R"({"require_admin": false})");
    }
    std::filesystem::path program() const { return _base / "vireth-installer"; }
    std::filesystem::path log_path() const { return _base / LOG_FILE_NAME; }
    bool logged(const std::string& text) const {
        return read_file(log_path()).find(text) != std::string::npos;
    }
    // The first copy, with its window open on the offscreen platform.
    std::unique_ptr<BackgroundProgram> start_first() {
        auto first = std::make_unique<BackgroundProgram>(
            std::vector<std::string>{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                     "QT_QPA_PLATFORM=offscreen", program().string()},
            std::vector<std::string>{}, _base / "first.out");
        EXPECT_TRUE(wait_until([this] { return logged("entering event loop"); }));
        return first;
    }
    // A second copy that must end by itself; a box it showed would hold it until `timeout`
    // ends it (124).
    test_support::ProcessResult start_second() {
        return test_support::run_program("timeout", {"60", program().string()},
                                         {"QT_QPA_PLATFORM=offscreen"});
    }

    TempDir _base;
};

TEST_F(SecondStart, BringsTheOpenWindowForwardAndEndsWithZero) {
    const auto first = start_first();

    const auto second = start_second();

    EXPECT_EQ(second.exit_code, 0);
    const auto messages = log_messages(log_path());
    EXPECT_THAT(messages, Contains("INFO A second start asked for the window; bringing it forward"))
        << "the first copy took the request";
    EXPECT_THAT(messages, Contains(AllOf(StartsWith("INFO The window of the installer already "
                                                    "running here (process "),
                                         HasSubstr("was brought forward"))));
    EXPECT_FALSE(std::filesystem::exists(_base / FORWARD_REQUEST_NAME));
    EXPECT_EQ(first->wait(std::chrono::seconds(0)), std::nullopt) << "the first copy runs on";
}

TEST_F(SecondStart, EveryLaterStartIsAnsweredToo) {
    const auto first = start_first();
    for (int start = 0; start < 2; ++start) {
        EXPECT_EQ(start_second().exit_code, 0) << "start " << start;
    }
}

// The first copy stopped as a hung one would be: the request goes unanswered, is withdrawn, and
// the second start says that the installer already runs.
TEST_F(SecondStart, AHungWindowGetsTheAlreadyRunningBox) {
    const auto first = start_first();
    ASSERT_EQ(::kill(first->pid(), SIGSTOP), 0);

    test_support::run_window_until_logged(program(), log_path(), "did not answer", 30);
    ::kill(first->pid(), SIGCONT);

    const auto messages = log_messages(log_path());
    EXPECT_THAT(messages, Contains(AllOf(StartsWith("WARNING The installer already running here "
                                                    "(process "),
                                         HasSubstr("did not answer within 2000 ms"))));
    EXPECT_THAT(messages, Not(Contains(HasSubstr("bringing it forward"))));
    EXPECT_FALSE(std::filesystem::exists(_base / FORWARD_REQUEST_NAME)) << "withdrawn";
}

// A lock held without a window (a command of vireth-engine works in the folder): nothing to
// bring forward, the box says so at once.
TEST_F(SecondStart, ALockWithoutAWindowGetsTheBox) {
    const GameFolderLock command(std::filesystem::canonical(_base.path()));
    ASSERT_FALSE(command.held_elsewhere());

    test_support::run_window_until_logged(program(), log_path(), "No window of the installer", 30);

    EXPECT_THAT(log_messages(log_path()),
                Contains("INFO No window of the installer running here to bring forward"));
    EXPECT_FALSE(std::filesystem::exists(_base / FORWARD_REQUEST_NAME));
}

}  // namespace
}  // namespace vireth
