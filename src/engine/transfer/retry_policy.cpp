#include "engine/transfer/retry_policy.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "engine/core/seam.h"

namespace vireth {

namespace {

Seam<RetryJitter>& jitter_seam() {
    static Seam<RetryJitter> seam;
    return seam;
}

// One generator for the process, seeded once: the draws of its downloads, pieces and threads
// differ from each other, and from those of every other player's installer. The clock goes into
// the seed beside the random device, for a library whose device gives the same words each run.
class WaitDraw {
public:
    WaitDraw() {
        std::random_device device;
        const auto ticks = static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
        std::seed_seq seed{device(),
                           device(),
                           device(),
                           device(),
                           device(),
                           device(),
                           static_cast<std::uint32_t>(ticks),
                           static_cast<std::uint32_t>(ticks >> 32)};
        _generator.seed(seed);
    }

    std::chrono::milliseconds draw(std::chrono::milliseconds longest) {
        std::uniform_int_distribution<std::chrono::milliseconds::rep> wait(0, longest.count());
        const std::lock_guard lock(_mutex);
        return std::chrono::milliseconds(wait(_generator));
    }

private:
    std::mutex _mutex;
    std::mt19937_64 _generator;
};

}  // namespace

void set_retry_jitter(RetryJitter draw) {
    jitter_seam().replace(std::move(draw));
}

std::chrono::milliseconds jittered_wait(std::chrono::milliseconds longest) {
    if (longest <= std::chrono::milliseconds(0)) {
        return std::chrono::milliseconds(0);
    }
    const std::chrono::milliseconds drawn = jitter_seam().call(
        [](std::chrono::milliseconds up_to) {
            static WaitDraw process_draw;
            return process_draw.draw(up_to);
        },
        longest);
    return std::clamp(drawn, std::chrono::milliseconds(0), longest);
}

std::chrono::milliseconds longest_wait_before_retry(int failed_tries,
                                                    std::chrono::milliseconds first_wait) {
    std::chrono::milliseconds wait = first_wait;
    for (int tried = 1; tried < failed_tries && wait < LONGEST_RETRY_WAIT; ++tried) {
        wait *= 2;
    }
    return std::min<std::chrono::milliseconds>(wait, LONGEST_RETRY_WAIT);
}

std::chrono::milliseconds wait_before_retry(int failed_tries,
                                            std::optional<int> retry_after_seconds,
                                            std::chrono::milliseconds first_wait) {
    if (retry_after_seconds && *retry_after_seconds >= 0) {
        return std::chrono::seconds(
            std::min<std::int64_t>(*retry_after_seconds, LONGEST_RETRY_AFTER.count()));
    }
    return jittered_wait(longest_wait_before_retry(failed_tries, first_wait));
}

namespace {

// A network that is gone is waited for, not counted: each try finds it gone again at once (or
// after the time-out), and five of them would give up within a minute.
NextTry wait_for_network(std::chrono::milliseconds first_wait, TryCount& count,
                         std::chrono::steady_clock::time_point now) {
    NextTry next;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - count.last_progress);
    const std::chrono::milliseconds left = count.network_budget - waited;
    if (left <= std::chrono::milliseconds(0)) {
        next.give_up = true;
        return next;
    }
    ++count.unreachable_in_a_row;
    next.waiting_for_network = true;
    // The waits grow over every failure in a row, whether it counted or not.
    next.wait = std::min(wait_before_retry(count.failed_in_a_row + count.unreachable_in_a_row,
                                           std::nullopt, first_wait),
                         left);
    return next;
}

}  // namespace

NextTry next_try(const DownloadOutcome& failed, std::int64_t stored, bool range_refused,
                 std::optional<int> retry_after_seconds, std::chrono::milliseconds first_wait,
                 TryCount& count, std::chrono::steady_clock::time_point now) {
    NextTry next;
    next.went_further = count.tries > 1 && failed.passing && !range_refused &&
                        stored >= count.furthest + SMALLEST_PROGRESS;
    count.furthest = std::max(count.furthest, stored);
    if (next.went_further) {
        count.failed_in_a_row = 0;
        count.unreachable_in_a_row = 0;
        count.last_progress = now;
        return next;
    }
    if (failed.passing && failed.unreachable && count.tries > 1) {
        return wait_for_network(first_wait, count, now);
    }
    ++count.failed_in_a_row;
    if (!failed.passing || count.failed_in_a_row >= count.tries) {
        next.give_up = true;
        return next;
    }
    next.wait = wait_before_retry(count.failed_in_a_row + count.unreachable_in_a_row,
                                  retry_after_seconds, first_wait);
    return next;
}

namespace {

// How often a wait before the next try looks at the stop request and at "Try now".
constexpr std::chrono::milliseconds STOP_POLL_INTERVAL{50};

// Counts the calls of try_again_now: a wait that sees it change was asked to end.
std::atomic<std::uint64_t> try_now_requests{0};

std::int64_t whole_seconds_left(std::chrono::steady_clock::duration left) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    return (milliseconds + 999) / 1000;
}

}  // namespace

void try_again_now() {
    ++try_now_requests;
}

bool wait_for_next_try(std::chrono::milliseconds wait, const StopToken& stop,
                       const WaitCountdown& countdown) {
    const std::uint64_t asked_before = try_now_requests.load();
    const auto until = std::chrono::steady_clock::now() + wait;
    std::int64_t shown = -1;
    while (std::chrono::steady_clock::now() < until) {
        if (stop.stop_requested()) {
            return false;
        }
        if (try_now_requests.load() != asked_before) {
            return true;
        }
        const auto left = until - std::chrono::steady_clock::now();
        if (countdown && whole_seconds_left(left) != shown && left > left.zero()) {
            shown = whole_seconds_left(left);
            countdown(std::chrono::duration_cast<std::chrono::milliseconds>(left));
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            STOP_POLL_INTERVAL, until - std::chrono::steady_clock::now()));
    }
    return !stop.stop_requested();
}

bool wait_telling_status(std::chrono::milliseconds wait, const StopToken& stop,
                         const std::function<void(const std::string&)>& status,
                         const DownloadOutcome& failed, int next_try, int tries) {
    if (!status) {
        return wait_for_next_try(wait, stop);
    }
    std::string shown = retry_status_text(failed, wait, next_try, tries);
    status(shown);
    const bool waited = wait_for_next_try(wait, stop, [&](std::chrono::milliseconds left) {
        // Only a change is told: the last moments of a wait still read "1 s".
        if (std::string text = retry_status_text(failed, left, next_try, tries); text != shown) {
            shown = std::move(text);
            status(shown);
        }
    });
    if (waited) {
        status({});
    }
    return waited;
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
    const auto seconds = std::max<std::int64_t>(1, whole_seconds_left(wait));
    if (next_try <= 0) {
        return fmt::format("{} - retrying in {} s", what, seconds);
    }
    return fmt::format("{} - retrying in {} s (attempt {} of {})", what, seconds, next_try, tries);
}

bool is_retry_status(std::string_view text) {
    return text.find(" - retrying in ") != std::string_view::npos;
}

}  // namespace vireth
