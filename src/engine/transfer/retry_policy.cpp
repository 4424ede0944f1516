#include "engine/transfer/retry_policy.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

namespace vireth {

std::chrono::milliseconds wait_before_retry(int failed_tries,
                                            std::optional<int> retry_after_seconds,
                                            std::chrono::milliseconds first_wait) {
    if (retry_after_seconds && *retry_after_seconds >= 0) {
        return std::chrono::seconds(
            std::min<std::int64_t>(*retry_after_seconds, LONGEST_RETRY_AFTER.count()));
    }
    std::chrono::milliseconds wait = first_wait;
    for (int tried = 1; tried < failed_tries && wait < LONGEST_RETRY_WAIT; ++tried) {
        wait *= 2;
    }
    return std::min<std::chrono::milliseconds>(wait, LONGEST_RETRY_WAIT);
}

NextTry next_try(const DownloadOutcome& failed, std::int64_t stored, bool range_refused,
                 std::optional<int> retry_after_seconds, std::chrono::milliseconds first_wait,
                 TryCount& count) {
    ++count.failed_in_a_row;
    NextTry next;
    next.went_further = count.tries > 1 && failed.passing && !range_refused &&
                        stored >= count.furthest + SMALLEST_PROGRESS;
    count.furthest = std::max(count.furthest, stored);
    if (!failed.passing || (count.failed_in_a_row >= count.tries && !next.went_further)) {
        next.give_up = true;
        next.went_further = false;
        return next;
    }
    if (next.went_further) {
        count.failed_in_a_row = 0;
    } else {
        next.wait = wait_before_retry(count.failed_in_a_row, retry_after_seconds, first_wait);
    }
    return next;
}

// How often a wait before the next try looks at the stop request.
constexpr std::chrono::milliseconds STOP_POLL_INTERVAL{50};

bool wait_for_next_try(std::chrono::milliseconds wait, const StopToken& stop) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
        if (stop.stop_requested()) {
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            STOP_POLL_INTERVAL, until - std::chrono::steady_clock::now()));
    }
    return !stop.stop_requested();
}

std::string retry_status_text(const DownloadOutcome& failed, std::chrono::milliseconds wait,
                              int next_try, int tries) {
    std::string what = "Connection lost";
    if (failed.failure == DownloadFailure::SERVER && failed.http_status != 0) {
        what = fmt::format("Server busy ({})", failed.http_status);
    } else if (failed.failure == DownloadFailure::CONTENT) {
        what = "Download cut short";
    }
    // Whole seconds, rounded up: "retrying in 0 s" would be a lie while it waits.
    const auto seconds = (wait.count() + 999) / 1000;
    return fmt::format("{} - retrying in {} s (attempt {} of {})", what, seconds, next_try, tries);
}

}  // namespace vireth
