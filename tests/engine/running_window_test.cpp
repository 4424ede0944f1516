// The record of an open window and a second start's request to bring it forward.

#include "engine/core/running_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "engine/core/logger.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vireth {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Used where nobody will take the request, so that a wait which has to run out stays brief. The
// 60-second limits elsewhere leave room for a slow machine, as those calls should return long
// before.
constexpr std::chrono::milliseconds SHORT_LIMIT{300};

class RunningWindowTest : public ::testing::Test {
protected:
    void SetUp() override { setup_logging(_logs.path()); }
    // Runs before the fixture's members are destroyed, so logging has stopped by the time _logs
    // goes away.
    void TearDown() override { stop_logging(); }

    TempDir _base;
    TempDir _logs;
};

TEST_F(RunningWindowTest, ARequestTakenByTheWindowIsAnswered) {
    WindowRecord record(_base.path());
    // ask_window_forward blocks until it is answered or its limit passes, so the window's side has
    // to poll on a thread of its own. The thread holds record by reference and must be joined
    // before record leaves scope.
    std::thread window([&record] {
        test_support::wait_until([&record] { return record.take_forward_request(); });
    });
    const ForwardRequest request = ask_window_forward(_base.path(), std::chrono::seconds(60));
    window.join();
    EXPECT_EQ(request.answer, ForwardAnswer::ANSWERED);
    // Both sides run in this test's process, so the window that answered carries the test's own
    // identity.
    EXPECT_EQ(request.window_process, platform::own_process_identity());
    EXPECT_FALSE(record.take_forward_request()) << "answered once";
}

TEST_F(RunningWindowTest, ARequestLeftUntakenIsWithdrawn) {
    // The record names a living process, but nothing polls it during the wait: a window is found,
    // yet the answer is NO_ANSWER rather than NO_WINDOW.
    WindowRecord record(_base.path());
    EXPECT_EQ(ask_window_forward(_base.path(), SHORT_LIMIT).answer, ForwardAnswer::NO_ANSWER);
    // The asker removes its request on giving up; otherwise a window that polled later would come
    // forward for a start no longer waiting.
    EXPECT_FALSE(std::filesystem::exists(_base / FORWARD_REQUEST_NAME));
    EXPECT_FALSE(record.take_forward_request());
}

// What stands at the record's name when no window is open there: nothing to ask, at once.
struct NoWindowCase {
    const char* name;
    const char* record;  // nullptr: no record at all

    // GoogleTest prints a parameter through this operator, so a failure shows the case's name
    // instead of the struct's raw bytes.
    friend std::ostream& operator<<(std::ostream& stream, const NoWindowCase& c) {
        return stream << c.name;
    }
};

class NoWindow : public RunningWindowTest, public ::testing::WithParamInterface<NoWindowCase> {};

TEST_P(NoWindow, NothingIsAsked) {
    if (GetParam().record) {
        write_file(_base / WINDOW_RECORD_NAME, GetParam().record);
    }
    EXPECT_EQ(ask_window_forward(_base.path(), std::chrono::seconds(60)).answer,
              ForwardAnswer::NO_WINDOW);
    EXPECT_FALSE(std::filesystem::exists(_base / FORWARD_REQUEST_NAME));
}

INSTANTIATE_TEST_SUITE_P(
    Records, NoWindow,
    ::testing::Values(NoWindowCase{"None", nullptr},
                      // a copy that crashed: its process id was given to no one since
                      NoWindowCase{"ProcessEnded", "process 2147483646\nstarted 1\n"},
                      NoWindowCase{"Garbled", "not a record"}),
    [](const auto& test) { return std::string(test.param.name); });

// A later process given the id of the one that recorded its window is not that window.
TEST_F(RunningWindowTest, AProcessIdGivenAgainIsNoWindow) {
    const platform::ProcessIdentity own = platform::own_process_identity();
    // The id belongs to a living process and only the start time is off by one, so a check of the
    // id alone would wrongly find a window.
    write_file(_base / WINDOW_RECORD_NAME, "process " + std::to_string(own.id) + "\nstarted " +
                                               std::to_string(own.start_time + 1) + "\n");
    EXPECT_EQ(ask_window_forward(_base.path(), std::chrono::seconds(60)).answer,
              ForwardAnswer::NO_WINDOW);
}

TEST_F(RunningWindowTest, TheRecordGoesWithTheWindowAndReplacesAStaleOne) {
    write_file(_base / WINDOW_RECORD_NAME, "process 2147483646\nstarted 1\n");
    write_file(_base / FORWARD_REQUEST_NAME, "a request of an earlier run");
    {
        // The inner scope ends the record's life before the last check, which expects its
        // destructor to have removed the file.
        WindowRecord record(_base.path());
        const platform::ProcessIdentity own = platform::own_process_identity();
        EXPECT_EQ(read_file(_base / WINDOW_RECORD_NAME), "process " + std::to_string(own.id) +
                                                             "\nstarted " +
                                                             std::to_string(own.start_time) + "\n");
        EXPECT_FALSE(record.take_forward_request()) << "nobody asked this window";
    }
    EXPECT_FALSE(std::filesystem::exists(_base / WINDOW_RECORD_NAME));
}

TEST_F(RunningWindowTest, AFolderThatCannotHoldTheRecordAsksNobody) {
    // The folder is never created: constructing the record must not throw, and with no record to
    // read, the asker finds no window.
    WindowRecord record(_base / "missing folder");
    EXPECT_FALSE(record.take_forward_request());
    EXPECT_EQ(ask_window_forward(_base / "missing folder", SHORT_LIMIT).answer,
              ForwardAnswer::NO_WINDOW);
}

}  // namespace
}  // namespace vireth
