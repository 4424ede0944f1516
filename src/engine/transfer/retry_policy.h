#pragma once
// When a failed download is tried again, and how long it waits first: faults that may pass are
// retried, waiting 1, 2, 4, 8 ... seconds (at most 30), or as long as the server asks
// (Retry-After, up to 60 seconds); a try that took the file further is tried again at once.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/stop_token.h"
#include "engine/transfer/download_failure.h"

namespace vireth {

inline constexpr int DEFAULT_DOWNLOAD_ATTEMPTS = 5;
inline constexpr std::chrono::milliseconds FIRST_RETRY_WAIT{1000};
inline constexpr std::chrono::seconds LONGEST_RETRY_WAIT{30};
inline constexpr std::chrono::seconds LONGEST_RETRY_AFTER{60};
// A failed try that took the file at least this much further than any try before is tried
// again at once, and the tries start counting again.
inline constexpr std::int64_t SMALLEST_PROGRESS = 64 * 1024;

// The wait before the next try, after `failed_tries` tries have failed: twice the last wait,
// starting at `first_wait`, at most LONGEST_RETRY_WAIT; a Retry-After the server sent replaces
// it, up to LONGEST_RETRY_AFTER.
std::chrono::milliseconds wait_before_retry(
    int failed_tries, std::optional<int> retry_after_seconds,
    std::chrono::milliseconds first_wait = FIRST_RETRY_WAIT);

// Where a transfer stands across its tries (a whole download's, or a piece's).
struct TryCount {
    int tries = 1;              // tries in all, counted among those that failed in a row
    int failed_in_a_row = 0;    // without taking the transfer further
    std::int64_t furthest = 0;  // the most bytes the transfer had stored after any try
};

// What follows a failed try.
struct NextTry {
    bool give_up = false;
    // It took the transfer SMALLEST_PROGRESS further than ever: tried again at once, and the
    // count starts again.
    bool went_further = false;
    std::chrono::milliseconds wait{0};
};

// The one rule for trying again, after a try that failed (a stop is not a failure) with the
// transfer at `stored` bytes: a fault that cannot pass gives up at once; one that may pass is
// tried again after wait_before_retry, until `count.tries` tries have failed in a row; a try
// that took the transfer further is tried again at once, however many failed before it (one
// try allowed means one try, however far it got). Updates `count`.
NextTry next_try(const DownloadOutcome& failed, std::int64_t stored, bool range_refused,
                 std::optional<int> retry_after_seconds, std::chrono::milliseconds first_wait,
                 TryCount& count);

// Waits before the next try; a stop ends the wait at once. False when it was stopped.
bool wait_for_next_try(std::chrono::milliseconds wait, const StopToken& stop);

// "Connection lost - retrying in 4 s (attempt 2 of 5)": what the status line says while waiting.
std::string retry_status_text(const DownloadOutcome& failed, std::chrono::milliseconds wait,
                              int next_try, int tries);

}  // namespace vireth
