#pragma once
// When a failed download is tried again, and how long it waits first: faults that may pass are
// retried after a random wait of up to 1, 2, 4, 8 ... seconds (at most 30), or as long as the
// server asks (Retry-After, up to 60 seconds); a try that took the file further is tried again
// at once. A server that cannot be reached at all (the network is gone) is not given up on
// after a count of tries but waited for, up to NETWORK_WAIT_BUDGET without progress.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
// How long a transfer waits for a network that is gone (a Wi-Fi that drops, a router that
// restarts, a train in a tunnel) before it gives up: counted from its last progress, so a long
// download over a flaky line is never given up on while it still gets anywhere.
inline constexpr std::chrono::minutes NETWORK_WAIT_BUDGET{10};

// The longest wait before the next try, after `failed_tries` tries have failed: twice the last
// one, starting at `first_wait`, at most LONGEST_RETRY_WAIT.
std::chrono::milliseconds longest_wait_before_retry(
    int failed_tries, std::chrono::milliseconds first_wait = FIRST_RETRY_WAIT);

// The wait before the next try: a random time from zero to longest_wait_before_retry ("full
// jitter"), so that the thousands of players a server's restart cut off at the same moment do
// not all come back at the same moment, and again at each doubling; a Retry-After the server
// sent replaces it exactly, up to LONGEST_RETRY_AFTER, since the server chose it.
std::chrono::milliseconds wait_before_retry(
    int failed_tries, std::optional<int> retry_after_seconds,
    std::chrono::milliseconds first_wait = FIRST_RETRY_WAIT);

// Draws the wait from zero to `longest`, both included. Tests stand in for the process's random
// draw with set_retry_jitter, to pin a wait down; an empty function restores the draw.
using RetryJitter = std::function<std::chrono::milliseconds(std::chrono::milliseconds longest)>;
void set_retry_jitter(RetryJitter draw);
std::chrono::milliseconds jittered_wait(std::chrono::milliseconds longest);

// Where a transfer stands across its tries (a whole download's, or a piece's).
struct TryCount {
    int tries = 1;              // tries in all, counted among those that failed in a row
    int failed_in_a_row = 0;    // without taking the transfer further
    std::int64_t furthest = 0;  // the most bytes the transfer had stored after any try
    // How long the transfer waits for the network without progress (NETWORK_WAIT_BUDGET).
    std::chrono::milliseconds network_budget = NETWORK_WAIT_BUDGET;
    // Tries in a row that found no network, since the last progress.
    int unreachable_in_a_row = 0;
    // When the transfer last got further (or began): the network budget counts from here.
    std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
};

// What follows a failed try.
struct NextTry {
    bool give_up = false;
    // It took the transfer SMALLEST_PROGRESS further than ever: tried again at once, and the
    // count starts again.
    bool went_further = false;
    // The server could not be reached: the try is not counted, and the wait is for the network.
    bool waiting_for_network = false;
    std::chrono::milliseconds wait{0};
};

// The one rule for trying again, after a try that failed (a stop is not a failure) with the
// transfer at `stored` bytes: a fault that cannot pass gives up at once; one that may pass is
// tried again after wait_before_retry, until `count.tries` tries have failed in a row; a try
// that took the transfer further is tried again at once, however many failed before it (one
// try allowed means one try, however far it got). A server out of reach (`failed.unreachable`)
// is tried again as long as `count.network_budget` has not passed since the last progress,
// however many tries that takes, the longest waits growing as for any fault up to
// LONGEST_RETRY_WAIT and none running past the budget's end. Updates `count`.
NextTry next_try(const DownloadOutcome& failed, std::int64_t stored, bool range_refused,
                 std::optional<int> retry_after_seconds, std::chrono::milliseconds first_wait,
                 TryCount& count,
                 std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Ends every wait before a next try that runs in this process now: the next tries start at once
// ("Try now"). A wait that begins later is not cut short. Safe from any thread.
void try_again_now();

// Called while a wait runs, with the time still to wait, at its start and whenever the whole
// seconds left change: the status line counts down.
using WaitCountdown = std::function<void(std::chrono::milliseconds left)>;

// Waits before the next try; a stop ends the wait at once, and so does try_again_now(). False
// when it was stopped.
bool wait_for_next_try(std::chrono::milliseconds wait, const StopToken& stop,
                       const WaitCountdown& countdown = {});

// Waits `wait` as wait_for_next_try does while `status` (the status line, when there is one)
// counts it down in retry_status_text's words, `next_try` and `tries` as there; once the wait is
// over, an empty text gives the stage's own text back. False when it was stopped.
bool wait_telling_status(std::chrono::milliseconds wait, const StopToken& stop,
                         const std::function<void(const std::string&)>& status,
                         const DownloadOutcome& failed, int next_try, int tries);

// "Connection lost - retrying in 4 s (attempt 2 of 5)": what the status line says while waiting,
// `wait` the time still to wait. Without a count (`next_try` 0: the wait is for a network that is
// gone, and not counted) "Connection lost - retrying in 12 s".
std::string retry_status_text(const DownloadOutcome& failed, std::chrono::milliseconds wait,
                              int next_try, int tries);

// Whether a status line is one of retry_status_text's: a wait that try_again_now() can cut
// short, which the window offers as "Try now".
bool is_retry_status(std::string_view text);

}  // namespace vireth
