// One installer per game folder, and a run that ended without closing is noticed by the next.

#include "engine/core/game_folder_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/logger.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::Contains;

class GameFolderLockTest : public ::testing::Test {
protected:
    void SetUp() override { setup_logging(_logs.path()); }
    void TearDown() override { stop_logging(); }

    TempDir _base;
    TempDir _logs;
};

TEST_F(GameFolderLockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    {
        const GameFolderLock first(_base.path());
        EXPECT_FALSE(first.held_elsewhere());
        const GameFolderLock second(_base.path());
        EXPECT_TRUE(second.held_elsewhere());
    }
    const GameFolderLock after(_base.path());
    EXPECT_FALSE(after.held_elsewhere());
    EXPECT_THAT(test_support::log_messages(_logs / LOG_FILE_NAME),
                Contains("WARNING Vireth Installer is already running in this folder: " +
                         _base.path().string()));
}

TEST_F(GameFolderLockTest, ARunThatEndedWithoutClosingIsNoticedByTheNext) {
    { const GameFolderLock closed_in_order(_base.path()); }
    EXPECT_FALSE(GameFolderLock(_base.path()).previous_run_ended_abnormally());

    // What a run that was killed leaves: the lock file still says it runs.
    write_file(_base / GAME_FOLDER_LOCK_NAME, "running 0badc0de\n");
    {
        // While held, the file says this run runs; Windows lets no one else open it to look.
        const GameFolderLock next(_base.path());
        EXPECT_TRUE(next.previous_run_ended_abnormally());
    }
    EXPECT_EQ(read_file(_base / GAME_FOLDER_LOCK_NAME), "closed " + run_id() + "\n");
    EXPECT_FALSE(GameFolderLock(_base.path()).previous_run_ended_abnormally());
}

TEST_F(GameFolderLockTest, AFolderThatCannotHoldTheLockFileLetsTheCallerGoOn) {
    const GameFolderLock lock(_base / "missing folder");
    EXPECT_FALSE(lock.held_elsewhere());
    EXPECT_FALSE(lock.previous_run_ended_abnormally());
}

// A lock file planted as a second name of a file elsewhere (a hard link) is never taken for the
// lock, whose content each run rewrites: the other file stays as it was.
TEST_F(GameFolderLockTest, AHardLinkedLockFileIsNeverWritten) {
    const std::filesystem::path outside = _logs / "outside.txt";
    write_file(outside, "a file outside the game folder");
    std::error_code link_error;
    std::filesystem::create_hard_link(outside, _base / GAME_FOLDER_LOCK_NAME, link_error);
    if (link_error) {
        GTEST_SKIP() << "this system makes no hard links: " << link_error.message();
    }
    {
        const GameFolderLock lock(_base.path());
        EXPECT_TRUE(lock.refused()) << "a run without a lock";
        EXPECT_THAT(lock.refusal_message(), ::testing::HasSubstr("Remove it"));
    }
    EXPECT_EQ(read_file(outside), "a file outside the game folder");
    EXPECT_THAT(test_support::log_messages(_logs / LOG_FILE_NAME),
                Contains(::testing::HasSubstr("is a file with other names (hard links)")));
}

// A lock holds one line; a huge file at its name (the installer's own, for all anyone can tell)
// is read no further than that, and rewritten.
TEST_F(GameFolderLockTest, AHugeLockFileIsReadNoFurtherThanItsFirstLine) {
    write_file(_base / GAME_FOLDER_LOCK_NAME, "running 0badc0de\n");
    std::filesystem::resize_file(_base / GAME_FOLDER_LOCK_NAME, std::uintmax_t{8} << 30);
    {
        const GameFolderLock lock(_base.path());
        EXPECT_FALSE(lock.refused());
        EXPECT_TRUE(lock.previous_run_ended_abnormally());
    }
    EXPECT_EQ(read_file(_base / GAME_FOLDER_LOCK_NAME), "closed " + run_id() + "\n");
}

}  // namespace
}  // namespace vireth
