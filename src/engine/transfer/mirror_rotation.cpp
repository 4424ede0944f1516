/*
 * Chooses which address a fetch tries next after a failure. The request's addresses become one
 * list without duplicates, and an index walks round it, skipping those marked as refusing the
 * file. Waits and giving up are mostly left to next_try; the rotation adds when to move and when a
 * wait may be shortened.
 */
#include "engine/transfer/mirror_rotation.h"

#include <algorithm>

namespace vireth {

// The passing flag is tested first: even a SERVER failure is not held against the address if it
// may pass.
bool is_fault_of_address(const DownloadOutcome& failed) {
    if (failed.passing) {
        return false;
    }
    switch (failed.failure) {
        case DownloadFailure::SERVER:
        case DownloadFailure::CERTIFICATE:
        case DownloadFailure::ADDRESS:
            return true;
        default:
            return false;
    }
}

namespace {

// The request's addresses, the main one first, each once.
std::vector<std::string> addresses_of(const TransferRequest& request) {
    // With url A and mirrors B, empty, A, B the list is A, B.
    std::vector<std::string> addresses{request.url};
    for (const std::string& mirror : request.mirrors) {
        if (!mirror.empty() &&
            std::find(addresses.begin(), addresses.end(), mirror) == addresses.end()) {
            addresses.push_back(mirror);
        }
    }
    return addresses;
}

}  // namespace

// With addresses A, B, C and `address` B, the result asks B first, then C, then A.
TransferRequest starting_at(const TransferRequest& request, const std::string& address,
                            const std::string& validator) {
    TransferRequest turned = request;
    const std::vector<std::string> addresses = addresses_of(request);
    const auto first = std::find(addresses.begin(), addresses.end(), address);
    if (first == addresses.end()) {
        turned.validator.clear();
        return turned;
    }
    turned.url = *first;
    turned.mirrors.clear();
    for (auto next = first + 1; next != addresses.end(); ++next) {
        turned.mirrors.push_back(*next);
    }
    for (auto next = addresses.begin(); next != first; ++next) {
        turned.mirrors.push_back(*next);
    }
    turned.validator = validator;
    return turned;
}

// _refused takes its size from _addresses, which must therefore stay declared before it. Zero or
// negative attempts count as one.
MirrorRotation::MirrorRotation(const TransferRequest& request)
    : _addresses(addresses_of(request)),
      _refused(_addresses.size(), false),
      _attempts(std::max(1, request.attempts)) {}

// Three attempts over five addresses give five tries, so that each can have its turn.
int MirrorRotation::tries() const {
    return std::max(_attempts, static_cast<int>(_addresses.size()));
}

// Steps start at 1 and stop short of a full circle, so the current address is never chosen again;
// on false _current is unchanged.
bool MirrorRotation::move_on() {
    for (std::size_t step = 1; step < _addresses.size(); ++step) {
        const std::size_t next = (_current + step) % _addresses.size();
        if (!_refused[next]) {
            _current = next;
            return true;
        }
    }
    return false;
}

NextTry MirrorRotation::after_failure(const DownloadOutcome& failed, std::int64_t stored,
                                      bool range_refused, std::optional<int> retry_after_seconds,
                                      std::chrono::milliseconds first_wait, TryCount& count) {
    _moved = false;
    _moved_at_once = false;
    if (!has_mirrors()) {
        return next_try(failed, stored, range_refused, retry_after_seconds, first_wait, count);
    }
    if (_attempts == 1) {
        return once_at_each(failed, stored, count);
    }
    if (is_fault_of_address(failed)) {
        // Remembered because move_on changes _current.
        const std::size_t refused_at = _current;
        _refused[refused_at] = true;
        if (!move_on()) {
            // Every address has refused it: given up on as a single address would be.
            return next_try(failed, stored, range_refused, retry_after_seconds, first_wait, count);
        }
        // A refused address is never come back to, so a round that began there could not complete;
        // its start moves along.
        if (_round_start == refused_at) {
            _round_start = _current;
        }
        count.furthest = std::max(count.furthest, stored);
        _moved = true;
        _moved_at_once = true;
        return NextTry{};
    }
    NextTry next = next_try(failed, stored, range_refused, retry_after_seconds, first_wait, count);
    // When giving up, move_on is not called, and address() still names the one that failed last.
    if (next.give_up || !move_on()) {
        return next;
    }
    _moved = true;
    // With A, B, C and the round begun at A, the moves to B and C wait at most first_wait; the
    // move back to A keeps next_try's full wait. A try that went further begins a new round at the
    // address moved to.
    if (next.went_further) {
        _round_start = _current;
    } else if (_current != _round_start) {
        // Another server, which has not failed yet: the wait that has grown (or that the server
        // left behind asked for) is not its own.
        next.wait = std::min(next.wait, first_wait);
    }
    return next;
}

// Walks the list once by index, without wrapping or consulting _refused.
NextTry MirrorRotation::once_at_each(const DownloadOutcome& failed, std::int64_t stored,
                                     TryCount& count) {
    NextTry next;
    count.furthest = std::max(count.furthest, stored);
    ++count.failed_in_a_row;
    // Every address is tried once: the one after this, until the first comes round again.
    const bool next_is_new = _current + 1 < _addresses.size();
    // A failure that neither may pass nor belongs to the address ends the fetch even with
    // addresses left.
    if (!(failed.passing || is_fault_of_address(failed)) || !next_is_new) {
        next.give_up = true;
        return next;
    }
    ++_current;
    _moved = true;
    _moved_at_once = true;
    return next;
}

std::string MirrorRotation::from_text(const std::string& address) const {
    return has_mirrors() ? " from " + address : std::string();
}

}  // namespace vireth
