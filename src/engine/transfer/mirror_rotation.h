#pragma once
// The addresses one fetch may take its bytes from: the request's own (the main address, which
// records and the log name the file by) and then its mirrors, in the order configured. Every try
// uses one of them. A fault that another try may mend moves the next try on to the next
// address, round and round, so that a dead mirror costs one try and a short wait; a round
// through every address that all fail waits as a single address would. An address that refuses
// the file itself (a 404 or 410 from a mirror that lags behind, another status that is no file,
// an untrusted certificate, an address the installer will not fetch) is left out from then on,
// and the fetch gives up only once every address has refused so. A fault of the file or of this
// computer (a wrong digest, a full disk, a stop) ends the fetch wherever it happened.
//
// Mirrors of one file seldom name it alike: each host has its own ETag and Last-Modified date,
// and If-Range with one host's version is answered by another with the whole file. A version
// is therefore only ever held to the address that named it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/transfer/download_failure.h"
#include "engine/transfer/retry_policy.h"
#include "engine/transfer/transfer_request.h"

namespace vireth {

// Whether the fault is one of the address that was asked rather than of the file or of this
// computer: a fault that cannot pass there, which another address may not have.
bool is_fault_of_address(const DownloadOutcome& failed);

// The request with its addresses turned so that `address` (one of them) comes first, and
// `validator` the version that address named: for the next fetch of the same file, to begin
// where the last one was served. An address that is none of the request's leaves it as it is,
// but for the version, which is then no longer the first address's: it is cleared.
TransferRequest starting_at(const TransferRequest& request, const std::string& address,
                            const std::string& validator);

class MirrorRotation {
public:
    explicit MirrorRotation(const TransferRequest& request);

    bool has_mirrors() const { return _addresses.size() > 1; }
    // Tries in all for the request's `attempts`: one try asked for is one at each address.
    int tries() const;
    // The address the next try uses.
    const std::string& address() const { return _addresses[_current]; }
    const std::string& main_address() const { return _addresses.front(); }

    // What follows a try that failed (not a stop), the rotation's part added to next_try's rule
    // (retry_policy.h): a fault that may pass moves on to the next address, after the first
    // wait while the round through the addresses is not complete (the wait the server asked
    // for is that server's); an address's own fault moves on at once, without counting as a
    // try, while another address is left. With one try asked for, each address is tried once,
    // one after the other at once, and a network that is gone is not waited for. Updates
    // `count` as next_try does.
    NextTry after_failure(const DownloadOutcome& failed, std::int64_t stored, bool range_refused,
                          std::optional<int> retry_after_seconds,
                          std::chrono::milliseconds first_wait, TryCount& count);

    // Whether the last after_failure moved to another address, and whether it did so at once
    // (an address's own fault: no wait, and nothing to count down).
    bool moved() const { return _moved; }
    bool moved_at_once() const { return _moved_at_once; }

    // " from https://..." for the log when the fetch has mirrors; empty when it has one address,
    // where the log's lines name it already.
    std::string from_text(const std::string& address) const;

private:
    // The next address that has not refused the file, wrapping round; false when there is none
    // but the current one.
    bool move_on();

    NextTry once_at_each(const DownloadOutcome& failed, std::int64_t stored, TryCount& count);

    std::vector<std::string> _addresses;
    std::vector<bool> _refused;
    int _attempts = 1;
    std::size_t _current = 0;
    // Where the current run of failures began: coming back here completes a round.
    std::size_t _round_start = 0;
    bool _moved = false;
    bool _moved_at_once = false;
};

}  // namespace vireth
