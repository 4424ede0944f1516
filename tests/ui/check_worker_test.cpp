// The check worker's stop, which the window's close uses: a check that Wine holds must end.

#include "ui/check_worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include "engine/core/logger.h"
#include "support/stand_in_wine.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vireth {
namespace {

using test_support::TempDir;

TEST(CheckWorker, AStopEndsACheckThatWineHoldsAndDeliversNothing) {
    TempDir logs;
    setup_logging(logs.path());
    const test_support::UnresponsiveWine wine;
    TempDir base;
    CheckWorker worker(read_settings(DEFAULT_CONFIG), base.path());
    bool delivered = false;
    QObject receiver;
    QObject::connect(
        &worker, &CheckWorker::results_ready, &receiver, [&delivered] { delivered = true; },
        Qt::QueuedConnection);
    worker.start();
    ASSERT_TRUE(test_support::wait_until([&wine] { return !wine.started().empty(); }));

    worker.request_stop();
    // The stand-in Wine sleeps for ten minutes; the limit only keeps a failure from hanging.
    EXPECT_TRUE(worker.wait(QDeadlineTimer(60000)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered) << "a stopped check has no complete results to deliver";
    EXPECT_FALSE(wine.any_running());
    stop_logging();
}

}  // namespace
}  // namespace vireth
