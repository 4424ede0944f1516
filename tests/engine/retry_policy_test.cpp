// The one rule for trying a transfer again, shared by whole downloads and pieces: which
// failures are tried again, how long each wait is, and how progress starts the count again.

#include "engine/transfer/retry_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vireth {
namespace {

using std::chrono::milliseconds;

// Tests what the retry rule answers after a failed transfer, how its waits are drawn and how the
// status line tells of them. next_try receives the outcome, the bytes stored so far and a TryCount
// that carries state from one call to the next, so the order of the calls on one count matters.
// Tests that expect exact waits replace the random draw through set_retry_jitter, which acts on
// the whole process and must be reset afterwards; the tests of the spread use the real draw. The
// last tests run wait_telling_status with real time and collect the texts it gives.
DownloadOutcome failure(bool passing) {
    DownloadOutcome outcome;
    outcome.failure = passing ? DownloadFailure::CONNECTION : DownloadFailure::SERVER;
    outcome.passing = passing;
    return outcome;
}

// One failed try: how far the transfer stood after it, and what the rule answered.
struct Try {
    // The total held after the try, not what this try added; the rule sees progress by comparing
    // it with earlier totals.
    std::int64_t stored;
    bool passing = true;
    // When set, a larger total does not count as progress.
    bool range_refused = false;
    // In seconds, as the server sends it; empty when the server named no wait.
    std::optional<int> retry_after = std::nullopt;
};
// The wait is zero both when the rule gives up and when progress lets the next try start at once,
// so give_up has to be looked at first.
struct Answer {
    bool give_up;
    bool went_further;
    milliseconds wait;
};

// The two lists run in parallel: answers[i] is what the rule must say to failed[i].
struct RetryCase {
    const char* label;
    int tries;
    std::vector<Try> failed;
    std::vector<Answer> answers;
};

std::ostream& operator<<(std::ostream& stream, const RetryCase& c) {
    return stream << c.label;
}

// Pins every drawn wait to its longest, so that the rule's waits show as plain numbers.
class LongestWaits : public ::testing::Test {
protected:
    // The replacement acts on the whole process, so it is set for each test and taken back in the
    // destructor, which also runs after a failed assertion.
    LongestWaits() {
        set_retry_jitter([](milliseconds longest) { return longest; });
    }
    // An empty function puts the process's own random draw back.
    ~LongestWaits() override { set_retry_jitter({}); }
};

class NextTryTable : public LongestWaits, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(NextTryTable, AnswersEachFailedTry) {
    // One count serves the whole case. A fresh one for each try would never reach the limit, and
    // the waits would not grow.
    TryCount count{GetParam().tries, 0, 0};
    // The loop indexes both lists by the same position, so unequal lengths must end the test
    // first.
    ASSERT_EQ(GetParam().failed.size(), GetParam().answers.size());
    for (std::size_t i = 0; i < GetParam().failed.size(); ++i) {
        const Try& failed = GetParam().failed[i];
        const NextTry next = next_try(failure(failed.passing), failed.stored, failed.range_refused,
                                      failed.retry_after, milliseconds(1000), count);
        const Answer& expected = GetParam().answers[i];
        EXPECT_EQ(next.give_up, expected.give_up) << "try " << i + 1;
        EXPECT_EQ(next.went_further, expected.went_further) << "try " << i + 1;
        EXPECT_EQ(next.wait, expected.wait) << "try " << i + 1;
    }
}

constexpr std::int64_t KB = 1024;

// In the progress case, going from 10 KB to 100 KB counts as progress: the next try starts at once
// and the count begins again. The small steps to 110 KB and 120 KB do not, so they are the first
// and second counted fault of the two allowed. In the last case the sixth wait would double to
// 32000 ms and is held at 30000.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextTryTable,
    ::testing::Values(
        RetryCase{"WaitsDoubleUntilTheTriesAreSpent",
                  3,
                  {{0}, {0}, {0}},
                  {{false, false, milliseconds(1000)},
                   {false, false, milliseconds(2000)},
                   {true, false, milliseconds(0)}}},
        RetryCase{"AFaultThatCannotPassGivesUpAtOnce", 5, {{0, false}}, {{true, false, {}}}},
        RetryCase{"ProgressTriesAgainAtOnceAndCountsAfresh",
                  2,
                  {{10 * KB}, {100 * KB}, {110 * KB}, {120 * KB}},
                  {{false, false, milliseconds(1000)},
                   {false, true, milliseconds(0)},
                   {false, false, milliseconds(1000)},
                   {true, false, milliseconds(0)}}},
        RetryCase{"ARefusedRangeIsNoProgress",
                  2,
                  {{0}, {500 * KB, true, true}},
                  {{false, false, milliseconds(1000)}, {true, false, milliseconds(0)}}},
        RetryCase{"OneTryAllowedIsOneTryHoweverFarItGot",
                  1,
                  {{900 * KB}},
                  {{true, false, milliseconds(0)}}},
        RetryCase{"TheServersRetryAfterIsTheWaitUpToAMinute",
                  3,
                  {{0, true, false, 7}, {0, true, false, 3600}},
                  {{false, false, milliseconds(7000)}, {false, false, milliseconds(60000)}}},
        RetryCase{"TheWaitStopsGrowingAtThirtySeconds",
                  9,
                  {{0}, {0}, {0}, {0}, {0}, {0}, {0}},
                  {{false, false, milliseconds(1000)},
                   {false, false, milliseconds(2000)},
                   {false, false, milliseconds(4000)},
                   {false, false, milliseconds(8000)},
                   {false, false, milliseconds(16000)},
                   {false, false, milliseconds(30000)},
                   {false, false, milliseconds(30000)}}}),
    [](const auto& test) { return std::string(test.param.label); });

// A server out of reach: not counted against the tries, waited for with growing waits until the
// network budget has passed since the last progress.
DownloadOutcome unreachable() {
    DownloadOutcome outcome = failure(true);
    // Without this flag the same outcome is an ordinary passing fault and counts against the
    // tries.
    outcome.unreachable = true;
    return outcome;
}

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// The tests hand next_try its current time as an offset from a start point, so minutes of waiting
// are checked without sleeping.
class NetworkWait : public LongestWaits {};

TEST_F(NetworkWait, ANetworkThatIsGoneIsWaitedForUntilTheBudgetIsSpent) {
    const Clock::time_point start = Clock::now();
    // Two tries are allowed, yet eight failures in a row must not end the transfer, which shows
    // that an unreachable server is not counted.
    TryCount count{2, 0, 0};
    // The first seven waits add up to 91 s, so the eighth is cut from 30 s to the 9 s that remain.
    count.network_budget = seconds(100);
    count.last_progress = start;
    // Each failure comes at the end of the wait before it: 1 + 2 + 4 + 8 + 16 + 30 + 30 s.
    const std::vector<milliseconds> waits = {
        milliseconds(1000),  milliseconds(2000),  milliseconds(4000),
        milliseconds(8000),  milliseconds(16000), milliseconds(30000),
        milliseconds(30000), milliseconds(9000)};  // the rest of the budget: the last try falls at
                                                   // its end
    Clock::time_point now = start;
    for (std::size_t i = 0; i < waits.size(); ++i) {
        const NextTry next =
            next_try(unreachable(), 0, false, std::nullopt, milliseconds(1000), count, now);
        EXPECT_FALSE(next.give_up) << "try " << i + 1;
        EXPECT_TRUE(next.waiting_for_network) << "try " << i + 1;
        EXPECT_EQ(next.wait, waits[i]) << "try " << i + 1;
        // Moves the simulated time on by exactly the wait answered, so after the loop it stands at
        // 100 s, where the budget is spent.
        now += next.wait;
    }
    EXPECT_TRUE(
        next_try(unreachable(), 0, false, std::nullopt, milliseconds(1000), count, now).give_up);
}

TEST_F(NetworkWait, ProgressStartsTheBudgetAgain) {
    const Clock::time_point start = Clock::now();
    TryCount count{2, 0, 0};
    count.network_budget = seconds(10);
    count.last_progress = start;
    // One second of the ten is left at this point, so the rule still waits.
    EXPECT_FALSE(next_try(unreachable(), 0, false, std::nullopt, milliseconds(1000), count,
                          start + seconds(9))
                     .give_up);
    // The network came back for a while: the file got further, then it went again.
    const NextTry further = next_try(failure(true), 500 * 1024, false, std::nullopt,
                                     milliseconds(1000), count, start + seconds(12));
    // Progress moves the start of the budget to 12 s, although the first ten seconds had already
    // run out. The call at 20 s is then 8 s into the new budget, and the one at 22 s stands at its
    // end.
    EXPECT_TRUE(further.went_further);
    const NextTry again = next_try(unreachable(), 500 * 1024, false, std::nullopt,
                                   milliseconds(1000), count, start + seconds(20));
    EXPECT_FALSE(again.give_up);
    EXPECT_EQ(again.wait, milliseconds(1000)) << "the waits start small again, too";
    EXPECT_TRUE(next_try(unreachable(), 500 * 1024, false, std::nullopt, milliseconds(1000), count,
                         start + seconds(22))
                    .give_up);
}

TEST_F(NetworkWait, CountedFaultsStillCountAndOneTryIsOneTry) {
    const Clock::time_point start = Clock::now();
    TryCount count{2, 0, 0};
    count.last_progress = start;
    // This failure does not count as a try but does lengthen the next wait, hence the 2000 ms
    // expected below.
    EXPECT_FALSE(
        next_try(unreachable(), 0, false, std::nullopt, milliseconds(1000), count, start).give_up);
    const NextTry busy =
        next_try(failure(true), 0, false, std::nullopt, milliseconds(1000), count, start);
    // The second failure in a row but the first that counts, so one of the two tries is still
    // left.
    EXPECT_FALSE(busy.give_up);
    EXPECT_FALSE(busy.waiting_for_network);
    EXPECT_EQ(busy.wait, milliseconds(2000)) << "the waits grow over every failure in a row";
    EXPECT_TRUE(
        next_try(failure(true), 0, false, std::nullopt, milliseconds(1000), count, start).give_up)
        << "the second counted fault of two tries";

    // With a single try allowed, even an unreachable server is not waited for.
    TryCount once{1, 0, 0};
    EXPECT_TRUE(next_try(unreachable(), 0, false, std::nullopt, milliseconds(1000), once).give_up);
    EXPECT_TRUE(next_try(failure(false), 0, false, std::nullopt, milliseconds(1000), count).give_up)
        << "a fault that cannot pass";
}

// The waits as the process draws them: from zero to the rule's longest, spread over the whole
// of it, so that the players an outage cut off together come back one by one.
TEST(JitteredWait, EachDrawLiesBetweenZeroAndTheLongestAndTheDrawsCoverIt) {
    // The range of 7 ms has just eight possible values, so each eighth holds exactly one of them
    // and both ends can be checked.
    for (const milliseconds longest : {milliseconds(1000), milliseconds(30000), milliseconds(7)}) {
        constexpr int DRAWS = 4000;
        constexpr int BINS = 8;
        std::vector<int> in_bin(BINS, 0);
        std::set<milliseconds::rep> distinct;
        double sum = 0;
        for (int i = 0; i < DRAWS; ++i) {
            const milliseconds wait = jittered_wait(longest);
            ASSERT_GE(wait, milliseconds(0)) << longest.count();
            ASSERT_LE(wait, longest) << longest.count();
            // A draw equal to the longest gives 8, one past the last bin, and the minimum puts it
            // into bin 7. With 7 ms the draws 0 to 6 land in bins 0 to 6, and 7 gives 8 and so
            // also lands in bin 7.
            ++in_bin[std::min<std::size_t>(
                BINS - 1, static_cast<std::size_t>(wait.count() * BINS / longest.count()))];
            distinct.insert(wait.count());
            sum += static_cast<double>(wait.count());
        }
        // A uniform draw puts 500 in each eighth, give or take 21: far below 250 is no chance.
        for (int bin = 0; bin < BINS; ++bin) {
            EXPECT_GT(in_bin[static_cast<std::size_t>(bin)], DRAWS / BINS / 2)
                << "eighth " << bin << " of " << longest.count() << " ms";
        }
        // The mean must lie within five percent of the range around its middle: for 1000 ms,
        // between 450 and 550.
        EXPECT_NEAR(sum / DRAWS, static_cast<double>(longest.count()) / 2,
                    static_cast<double>(longest.count()) * 0.05);
        if (longest == milliseconds(7)) {
            EXPECT_EQ(distinct.size(), 8u) << "both ends are drawn too";
        }
    }
    // Checked apart from the loop, whose bins divide by the longest wait.
    EXPECT_EQ(jittered_wait(milliseconds(0)), milliseconds(0));
}

TEST(JitteredWait, TheRulesWaitsAreDrawnUpToTheirLongestAndRetryAfterIsKeptExactly) {
    // Without the cap, 40 failed tries would mean 1000 ms doubled 39 times; the row shows that the
    // limit of 30 s holds far beyond the point where it is first reached.
    const struct {
        int failed_tries;
        milliseconds longest;
    } cases[] = {{1, milliseconds(1000)},
                 {2, milliseconds(2000)},
                 {3, milliseconds(4000)},
                 {6, milliseconds(30000)},
                 {40, milliseconds(30000)}};
    for (const auto& c : cases) {
        EXPECT_EQ(longest_wait_before_retry(c.failed_tries), c.longest) << c.failed_tries;
        std::set<milliseconds::rep> drawn;
        for (int i = 0; i < 200; ++i) {
            const milliseconds wait = wait_before_retry(c.failed_tries, std::nullopt);
            EXPECT_GE(wait, milliseconds(0)) << c.failed_tries;
            EXPECT_LE(wait, c.longest) << c.failed_tries;
            drawn.insert(wait.count());
        }
        // Even the smallest range has 1001 possible values, so 200 draws repeat only a few of them
        // and stay well above 100 different ones.
        EXPECT_GT(drawn.size(), 100u) << "not one wait for all: " << c.failed_tries;
        for (int i = 0; i < 20; ++i) {
            // Retry-After replaces the draw: 7 s stays 7 s on each call and 0 means no wait, while
            // an hour is cut to one minute.
            EXPECT_EQ(wait_before_retry(c.failed_tries, 7), milliseconds(7000));
            EXPECT_EQ(wait_before_retry(c.failed_tries, 0), milliseconds(0));
            EXPECT_EQ(wait_before_retry(c.failed_tries, 3600), milliseconds(60000));
        }
    }
}

// The wait next_try answers is the one drawn, not its longest: the status line counts down
// what the transfer really waits.
TEST(JitteredWait, NextTryWaitsWhatWasDrawnFromTheLongest) {
    std::vector<milliseconds> asked;
    set_retry_jitter([&asked](milliseconds longest) {
        asked.push_back(longest);
        // Three eighths is a share the rule would not produce itself, so 375 ms of 1000 and 750 ms
        // of 2000 can only come from this draw.
        return longest * 3 / 8;
    });
    TryCount count{4, 0, 0};
    EXPECT_EQ(next_try(failure(true), 0, false, std::nullopt, milliseconds(1000), count).wait,
              milliseconds(375));
    EXPECT_EQ(next_try(failure(true), 0, false, std::nullopt, milliseconds(1000), count).wait,
              milliseconds(750));
    EXPECT_EQ(next_try(failure(true), 0, false, 5, milliseconds(1000), count).wait,
              milliseconds(5000))
        << "the server's Retry-After is not drawn from";
    // Two entries for three failures: the wait named by the server never asked for a draw.
    EXPECT_EQ(asked, (std::vector<milliseconds>{milliseconds(1000), milliseconds(2000)}));

    // Takes the place of the lambda that refers to the local `asked`, and draws 2000 ms where 1000
    // is the longest allowed.
    set_retry_jitter([](milliseconds longest) { return longest * 2; });
    EXPECT_EQ(wait_before_retry(1, std::nullopt), milliseconds(1000))
        << "no draw waits longer than the rule's longest";
    // This test has no fixture to do it, so it puts the process's own draw back itself.
    set_retry_jitter({});
}

// Downloads on several threads draw from the one generator at once: every draw stays in bounds
// and the threads do not all draw the same waits.
TEST(JitteredWait, ThreadsDrawAtOnceAndEachGetsItsOwnWaits) {
    constexpr int THREADS = 8;
    constexpr int DRAWS = 500;
    // Has its full size before the first thread starts, so the references the threads hold stay
    // valid and each thread writes to its own list.
    std::vector<std::vector<milliseconds>> drawn(THREADS);
    {
        // The threads are joined when this inner block ends, so the lists are read only after all
        // the writing is done.
        std::vector<std::jthread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&waits = drawn[static_cast<std::size_t>(t)]] {
                for (int i = 0; i < DRAWS; ++i) {
                    waits.push_back(jittered_wait(milliseconds(30000)));
                }
            });
        }
    }
    // Two threads with the same sequence of waits would fall together in the set and leave it with
    // fewer than eight entries.
    std::set<std::vector<milliseconds>> different(drawn.begin(), drawn.end());
    EXPECT_EQ(different.size(), static_cast<std::size_t>(THREADS));
    for (const auto& waits : drawn) {
        ASSERT_EQ(waits.size(), static_cast<std::size_t>(DRAWS));
        for (const milliseconds wait : waits) {
            EXPECT_GE(wait, milliseconds(0));
            EXPECT_LE(wait, milliseconds(30000));
        }
    }
}

TEST(RetryStatusText, SaysTheAttemptOnlyWhenTheTryCounts) {
    const DownloadOutcome lost = unreachable();
    // An attempt number of 0 marks a failure that does not count, and the bracket is left out.
    EXPECT_EQ(retry_status_text(lost, milliseconds(12000), 0, 5),
              "Connection lost - retrying in 12 s");
    // Part of a second is rounded up, so 3500 ms reads as 4 s.
    EXPECT_EQ(retry_status_text(lost, milliseconds(3500), 2, 5),
              "Connection lost - retrying in 4 s (attempt 2 of 5)");
    // Even a wait of zero is shown as 1 s, so the line never says 0 s.
    EXPECT_EQ(retry_status_text(lost, milliseconds(0), 0, 5), "Connection lost - retrying in 1 s");
    DownloadOutcome busy;
    busy.failure = DownloadFailure::SERVER;
    busy.http_status = 503;
    EXPECT_EQ(retry_status_text(busy, milliseconds(2000), 3, 5),
              "Server busy (503) - retrying in 2 s (attempt 3 of 5)");
}

// The status line counts a wait down, second by second, and gives the stage's text back after.
TEST(WaitTellingStatus, CountsTheWaitDownAndEndsWithAnEmptyText) {
    std::vector<std::string> texts;
    const bool waited = wait_telling_status(
        milliseconds(2500), {}, [&texts](const std::string& text) { texts.push_back(text); },
        unreachable(), 0, 5);
    EXPECT_TRUE(waited);
    // The whole list is compared, so each text must be sent once and not repeated within its
    // second.
    EXPECT_EQ(texts, (std::vector<std::string>{"Connection lost - retrying in 3 s",
                                               "Connection lost - retrying in 2 s",
                                               "Connection lost - retrying in 1 s", ""}));
}

TEST(WaitTellingStatus, TryNowAndAStopEndTheWait) {
    std::vector<std::string> texts;
    // Presses from a second thread after 200 ms, when the wait on the test's own thread should be
    // under way. Without the press the call would last the full ten minutes.
    std::jthread pressing([] {
        std::this_thread::sleep_for(milliseconds(200));
        try_again_now();
    });
    EXPECT_TRUE(wait_telling_status(
        std::chrono::minutes(10), {}, [&texts](const std::string& text) { texts.push_back(text); },
        unreachable(), 0, 5));
    EXPECT_EQ(texts.back(), "") << "tried at once, and the stage's text is back";

    StopSource stop;
    // Requested before the wait begins: the first text, 600 s for ten minutes, is still given, and
    // then the call answers false at once.
    stop.request_stop();
    texts.clear();
    EXPECT_FALSE(wait_telling_status(
        std::chrono::minutes(10), stop.get_token(),
        [&texts](const std::string& text) { texts.push_back(text); }, unreachable(), 0, 5));
    EXPECT_EQ(texts, std::vector<std::string>{"Connection lost - retrying in 600 s"})
        << "a stop leaves the text to the stop";
}

}  // namespace
}  // namespace vireth
