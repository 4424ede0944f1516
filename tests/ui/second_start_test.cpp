// The open window's side of a second start: the request is taken from the game folder and the
// window comes forward, restored when it was minimised.

#include "ui/second_start.h"

#include <gtest/gtest.h>

#include <future>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "engine/core/logger.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

using test_support::TempDir;

class SecondStartWatcherTest : public ::testing::Test {
protected:
    void SetUp() override { setup_logging(_logs.path()); }
    void TearDown() override { stop_logging(); }

    TempDir _base;
    TempDir _logs;
};

TEST_F(SecondStartWatcherTest, ARequestIsTakenAndAnswered) {
    const SecondStartWatcher watcher(_base.path());
    QSignalSpy requested(&watcher, &SecondStartWatcher::forward_requested);
    auto asked = std::async(std::launch::async, [this] {
        return ask_window_forward(_base.path(), std::chrono::seconds(60));
    });
    ASSERT_TRUE(requested.wait(60000));
    EXPECT_EQ(asked.get().answer, ForwardAnswer::ANSWERED);
    EXPECT_EQ(requested.count(), 1);
}

TEST(BringForward, AMinimisedWindowIsRestoredAndActive) {
    QWidget window;
    window.resize(200, 100);
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());

    bring_forward(window);

    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

}  // namespace
}  // namespace vireth
