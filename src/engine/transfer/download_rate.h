#pragma once
// The rate limit of this process's downloads, for players on metered or shared lines: one figure
// for the whole run (config.json's download_rate_limit, or vireth-engine's --limit-rate), which
// every transfer shares. Transfers that run at once (the question about a new client beside an
// install, say) split it between them, so that together they never take more.

#include <cstdint>

namespace vireth {

// Bytes a second for all downloads of this process together from now on; 0 or less: no limit.
// Safe from any thread.
void set_download_rate_limit(std::int64_t bytes_per_second);

// As last set; 0 when there is no limit.
std::int64_t download_rate_limit();

// One running transfer's part of the limit, held while it runs.
class RateShare {
public:
    RateShare();
    ~RateShare();
    RateShare(const RateShare&) = delete;
    RateShare& operator=(const RateShare&) = delete;

    // The bytes a second this transfer may take now: the limit divided among the transfers
    // running at this moment (never below 1), or 0 without a limit. Changes as others begin or
    // end.
    std::int64_t bytes_per_second() const;
};

}  // namespace vireth
