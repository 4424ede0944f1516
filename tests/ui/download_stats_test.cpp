#include "ui/components/download_stats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <deque>

#include "ui/resources/styles.h"

namespace vireth {
namespace {

// Binary units, 1024 to the third and second power: the KB, MB and GB in the expected texts count
// in steps of 1024.
constexpr qint64 GB = 1073741824;
constexpr qint64 MB = 1048576;

// Statistics whose clock the test moves by hand.
class Stats : public ::testing::Test {
protected:
    Stats() {
        // The lambda reads _now at each call, so a test that changes _now changes the widget's
        // time without setting the clock again.
        _stats.set_clock([this] { return _now; });
    }

    // The time has to be set before the update, because the widget asks its clock while it handles
    // the report.
    void report_at(double seconds, qint64 current, qint64 total) {
        _now = seconds;
        _stats.update_stats(current, total);
    }
    std::string left() const { return _stats.left_label()->text().toStdString(); }
    std::string right() const { return _stats.right_label()->text().toStdString(); }

    // Declared before _stats and therefore destroyed after it, so the clock held by the widget
    // does not outlive the value it reads.
    double _now = 1000.0;
    DownloadStats _stats;
};

TEST_F(Stats, StartsHiddenAndEmpty) {
    EXPECT_TRUE(_stats.isHidden());
    EXPECT_EQ(left(), "");
    EXPECT_EQ(right(), "");
    EXPECT_EQ(_stats.left_label()->font().pointSize(), 10);
    // Muted, under the window's sheet; the sheet leaves the size set in code alone.
    _stats.setStyleSheet(get_stylesheet());
    for (QLabel* label : {_stats.left_label(), _stats.right_label()}) {
        label->ensurePolished();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor("#a1a1aa"));
        EXPECT_EQ(label->font().pointSize(), 10);
    }
}

// One report gives no difference in time or amount, so there is no speed yet. The total of 1000
// bytes is 0.98 KB and rounds to 1.0 KB.
TEST_F(Stats, FirstReportShowsAmountsButNoSpeed) {
    report_at(1000.0, 0, 1000);
    EXPECT_EQ(left(), "0% · 0.0 / 1.0 KB");
    EXPECT_EQ(right(), "");
}

// A pause keeps the amount and says no speed; going on measures the speed from the next report,
// not across the pause.
TEST_F(Stats, APauseKeepsTheAmountAndContinuingMeasuresAfresh) {
    _stats.start_download(0);
    report_at(1000.0, 0, 10'000'000);
    report_at(1002.0, 2'000'000, 10'000'000);
    const std::string amount = left();
    _stats.show_paused();
    EXPECT_EQ(left(), amount);
    EXPECT_EQ(right(), "Paused");
    _now = 1600.0;
    _stats.continue_download();
    EXPECT_EQ(left(), amount) << "until the next report";
    EXPECT_EQ(right(), "Calculating...");
    EXPECT_TRUE(_stats.speed_window().empty());
    report_at(1600.5, 2'000'000, 10'000'000);
    report_at(1601.5, 3'000'000, 10'000'000);
    EXPECT_THAT(right(), ::testing::StartsWith("976.6 KB/s"))
        << "a second's bytes, not ten minutes'";
}

struct LeftCase {
    qint64 current;
    qint64 total;
    const char* text;
};

// GoogleTest finds this overload by the argument's type and prints the text for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const LeftCase& value, std::ostream* out) {
    *out << value.text;
}

class LeftText : public Stats, public ::testing::WithParamInterface<LeftCase> {};

// The amounts in the unit that fits the size: KB below a megabyte, MB below a gigabyte, GB.
TEST_P(LeftText, ShowsTruncatedPercentAndAmountsInAFittingUnit) {
    report_at(1000.0, GetParam().current, GetParam().total);
    EXPECT_EQ(left(), GetParam().text);
}

// The percentage is cut, not rounded: 100 MB of 1 GB is 9.77 % and reads 9%. The total picks the
// unit for both amounts, so those 100 MB read as 0.1 GB. One byte less than a gigabyte still
// counts in MB and rounds up to 1024.0 there.
INSTANTIATE_TEST_SUITE_P(Cases, LeftText,
                         ::testing::Values(LeftCase{GB / 2, GB, "50% · 0.5 / 1.0 GB"},
                                           LeftCase{100 * MB, GB, "9% · 0.1 / 1.0 GB"},
                                           LeftCase{3 * GB, 3 * GB, "100% · 3.0 / 3.0 GB"},
                                           LeftCase{30 * MB, 60 * MB, "50% · 30.0 / 60.0 MB"},
                                           LeftCase{GB - 1, GB - 1, "100% · 1024.0 / 1024.0 MB"},
                                           LeftCase{512, 2048, "25% · 0.5 / 2.0 KB"},
                                           LeftCase{0, 100, "0% · 0.0 / 0.1 KB"}));

// Without an announced length: the amount so far and the speed, no percentage, no time left.
TEST_F(Stats, ReportWithoutTotalShowsTheAmountSoFarAndTheSpeed) {
    report_at(1000.0, 0, 0);
    EXPECT_EQ(left(), "Starting download...");
    EXPECT_EQ(right(), "Calculating...");
    // Only 0.05 s after the first report: the amount is shown at once, but the time is too short
    // for a speed.
    report_at(1000.05, 300 * 1024, 0);
    EXPECT_EQ(left(), "300.0 KB downloaded");
    EXPECT_EQ(right(), "Calculating...");
    // The speed counts from the first report, 3 MB in one second. Had the report at 1000.05 become
    // the new start, it would be 2772 KB in 0.95 s, about 2.8 MB/s.
    report_at(1001.0, 3 * MB, 0);
    EXPECT_EQ(left(), "3.0 MB downloaded");
    EXPECT_EQ(right(), "3.0 MB/s");
}

TEST_F(Stats, ExtractionShowsEntriesAndAPercentageWithoutSpeed) {
    _stats.update_stats(5 * MB, 10 * MB);  // the download before it
    _stats.start_extraction();
    EXPECT_FALSE(_stats.isHidden());
    EXPECT_EQ(left(), "Extracting...");
    _stats.update_extraction(1234, 5000);
    EXPECT_EQ(left(), "Extracting 1,234 of 5,000 files");
    EXPECT_EQ(right(), "24%");
    EXPECT_TRUE(_stats.speed_window().empty());
    _stats.clear_figures();
    EXPECT_EQ(left(), "");
    EXPECT_EQ(right(), "");
    EXPECT_FALSE(_stats.isHidden()) << "an emptied line keeps its place";
}

TEST_F(Stats, SpeedAndRemainingTimeFromOneSample) {
    report_at(1000.0, 0, 1000);
    const qint64 received = 3 * MB / 2;
    // The total is built so that exactly 90 MB are left: at 1.5 MB/s that takes 60 seconds.
    report_at(1001.0, received, received + 90 * MB);
    EXPECT_EQ(right(), "1.5 MB/s · ETA 01:00");
}

TEST_F(Stats, ReportsCloserThanATenthOfASecondKeepTheSpeed) {
    report_at(1000.0, 0, 10000);
    report_at(1001.0, 1000, 10000);
    EXPECT_EQ(right(), "1000 B/s · ETA 00:09");
    report_at(1001.05, 9000, 10000);
    EXPECT_EQ(left(), "90% · 8.8 / 9.8 KB");
    EXPECT_EQ(right(), "1000 B/s · ETA 00:09");
    EXPECT_EQ(_stats.speed_window().size(), 2u) << "the start and one point a second later";
}

// A line that is steady on average, in bursts: the speed shown, and so the time left, stays
// steady, as it is what arrived over the last 20 seconds; a line that changes its speed shows
// the new one once the window has passed over the change.
TEST_F(Stats, TheSpeedIsSteadyOnASteadyLineAndFollowsAChangeWithinTwentySeconds) {
    const qint64 total = 100 * MB;
    report_at(1000.0, 0, total);
    qint64 received = 0;
    double now = 1000.0;
    std::set<std::string> speeds_after_the_window;
    for (int half_second = 1; half_second <= 120; ++half_second) {
        received += half_second % 2 ? 50 * 1024 : 310 * 1024;  // 360 KB/s, in bursts
        now += 0.5;
        report_at(now, received, total);
        if (now > 1021.0) {
            speeds_after_the_window.insert(right().substr(0, right().find(" \u00B7")));
        }
    }
    EXPECT_EQ(speeds_after_the_window, (std::set<std::string>{"360.0 KB/s"}));
    EXPECT_EQ(right(), "360.0 KB/s \u00B7 ETA 03:44");  // (100 MB - 60 s x 360 KB) / 360 KB/s
    for (int second = 1; second <= 21; ++second) {
        received += 720 * 1024;
        now += 1.0;
        report_at(now, received, total);
    }
    EXPECT_EQ(right(), "720.0 KB/s \u00B7 ETA 01:31");
}

// A download that starts again from zero (the server sent the whole file again) counts from
// there: no sample of a falling amount, the speed as it was.
TEST_F(Stats, AFallingCountStartsCountingAfresh) {
    report_at(1000.0, 0, 100);
    report_at(1001.0, 90, 100);
    EXPECT_EQ(right(), "90 B/s · ETA 00:00");
    report_at(1001.5, 1, 100);
    EXPECT_EQ(right(), "90 B/s · ETA 00:00");
    report_at(1002.5, 31, 100);
    EXPECT_EQ(right(), "30 B/s · ETA 00:02");
}

// A download that continues a kept part starts at the kept amount: the bar and the amount show
// it at once, the speed counts only what this try fetched.
TEST_F(Stats, AResumedDownloadCountsOnlyTheBytesOfThisTry) {
    _now = 1000.0;
    _stats.start_download(0);
    // Counted from zero, 400 MB in 0.1 s would show as 4000 MB/s. The first report after the start
    // sets the starting amount instead.
    report_at(1000.1, 400 * MB, 1000 * MB);
    EXPECT_EQ(left(), "40% · 400.0 / 1000.0 MB");
    EXPECT_EQ(right(), "Calculating...") << "no speed from the kept bytes";
    // 2 MB in one second, with 598 MB left: 299 s, or 04:59.
    report_at(1001.1, 402 * MB, 1000 * MB);
    EXPECT_EQ(right(), "2.0 MB/s · ETA 04:59");
}

TEST_F(Stats, ResetHidesClearsAndTrackingBeginsAfresh) {
    _stats.show();
    report_at(1000.0, 0, 10000);
    report_at(1001.0, 1000, 10000);
    _stats.reset();
    EXPECT_TRUE(_stats.isHidden());
    EXPECT_EQ(left(), "");
    EXPECT_EQ(right(), "");
    EXPECT_TRUE(_stats.speed_window().empty());

    report_at(1005.0, 5000, 10000);
    EXPECT_EQ(right(), "");
    report_at(1005.05, 6000, 10000);
    EXPECT_EQ(right(), "");
    report_at(1006.0, 6000, 10000);
    EXPECT_EQ(right(), "1000 B/s · ETA 00:04");  // counted from the first report after the reset
}

TEST_F(Stats, StartAndFinishDownload) {
    _now = 500.0;
    _stats.start_download(2 * GB);
    EXPECT_FALSE(_stats.isHidden());
    EXPECT_EQ(left(), "0% · 0.0 / 2.0 GB");
    _stats.finish_download();
    EXPECT_EQ(left(), "100%");
    EXPECT_EQ(right(), "Complete");
    EXPECT_FALSE(_stats.isHidden());
}

// The right-hand side once `received` bytes have come in over `seconds`, `remaining` bytes
// short of the announced length.
struct RightCase {
    qint64 received;
    double seconds;
    qint64 remaining;
    const char* text;
};

void PrintTo(const RightCase& value, std::ostream* out) {
    *out << value.received << " B in " << value.seconds << " s, " << value.remaining << " B to go";
}

class RightText : public Stats, public ::testing::WithParamInterface<RightCase> {
protected:
    void report_the_case() {
        const qint64 total = GetParam().received + GetParam().remaining;
        report_at(1000.0, 0, total);
        report_at(1000.0 + GetParam().seconds, GetParam().received, total);
    }
};

class SpeedText : public RightText {};

TEST_P(SpeedText, ChoosesTheUnitBeforeRounding) {
    report_the_case();
    EXPECT_EQ(right(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, SpeedText,
                         ::testing::Values(RightCase{0, 1, 100, "0 B/s · ETA 00:00"},
                                           RightCase{1023, 1, 0, "1023 B/s · ETA 00:00"},
                                           RightCase{10237, 10, 0, "1024 B/s · ETA 00:00"},
                                           RightCase{1024, 1, 0, "1.0 KB/s · ETA 00:00"},
                                           RightCase{1536, 1, 0, "1.5 KB/s · ETA 00:00"},
                                           RightCase{1048575, 1, 0, "1024.0 KB/s · ETA 00:00"},
                                           RightCase{1048576, 1, 0, "1.0 MB/s · ETA 00:00"}));

class EtaText : public RightText {};

TEST_P(EtaText, WritesTwoDigitFigures) {
    report_the_case();
    EXPECT_EQ(right(), GetParam().text);
}

// At 1000 B/s, so that a thousand bytes left are a second to wait.
INSTANTIATE_TEST_SUITE_P(Boundaries, EtaText,
                         ::testing::Values(RightCase{10000, 10, 0, "1000 B/s · ETA 00:00"},
                                           RightCase{10000, 10, 59900, "1000 B/s · ETA 00:59"},
                                           RightCase{10000, 10, 60000, "1000 B/s · ETA 01:00"},
                                           RightCase{10000, 10, 61000, "1000 B/s · ETA 01:01"},
                                           RightCase{10000, 10, 3599000, "1000 B/s · ETA 59:59"},
                                           RightCase{10000, 10, 3600000, "1000 B/s · ETA 01:00:00"},
                                           RightCase{10000, 10, 3661000, "1000 B/s · ETA 01:01:01"},
                                           RightCase{10000, 10, 360000000,
                                                     "1000 B/s · ETA 100:00:00"},
                                           RightCase{10000, 10, -5000, "1000 B/s · ETA 00:00"}));

}  // namespace
}  // namespace vireth
