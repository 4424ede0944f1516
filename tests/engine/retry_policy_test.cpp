// The one rule for trying a transfer again, shared by whole downloads and pieces: which
// failures are tried again, how long each wait is, and how progress starts the count again.

#include "engine/transfer/retry_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vireth {
namespace {

using std::chrono::milliseconds;

DownloadOutcome failure(bool passing) {
    DownloadOutcome outcome;
    outcome.failure = passing ? DownloadFailure::CONNECTION : DownloadFailure::SERVER;
    outcome.passing = passing;
    return outcome;
}

// One failed try: how far the transfer stood after it, and what the rule answered.
struct Try {
    std::int64_t stored;
    bool passing = true;
    bool range_refused = false;
    std::optional<int> retry_after = std::nullopt;
};
struct Answer {
    bool give_up;
    bool went_further;
    milliseconds wait;
};

struct RetryCase {
    const char* label;
    int tries;
    std::vector<Try> failed;
    std::vector<Answer> answers;
};

std::ostream& operator<<(std::ostream& stream, const RetryCase& c) {
    return stream << c.label;
}

class NextTryTable : public ::testing::TestWithParam<RetryCase> {};

TEST_P(NextTryTable, AnswersEachFailedTry) {
    TryCount count{GetParam().tries, 0, 0};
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

}  // namespace
}  // namespace vireth
