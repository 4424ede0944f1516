/*
 * Holds one process-wide limit and a count of live RateShare objects, both atomic, from which a
 * share is worked out afresh at each call.
 */
#include "engine/transfer/download_rate.h"

#include <algorithm>
#include <atomic>

namespace vireth {

namespace {

std::atomic<std::int64_t> limit{0};
std::atomic<std::int64_t> running{0};

}  // namespace

void set_download_rate_limit(std::int64_t bytes_per_second) {
    limit.store(std::max<std::int64_t>(0, bytes_per_second));
}

std::int64_t download_rate_limit() {
    return limit.load();
}

RateShare::RateShare() {
    ++running;
}

RateShare::~RateShare() {
    --running;
}

std::int64_t RateShare::bytes_per_second() const {
    const std::int64_t total = limit.load();
    if (total <= 0) {
        return 0;
    }
    // A limit of 1000 among three gives 333; 2 among five gives 1, since 0 would mean unlimited.
    return std::max<std::int64_t>(1, total / std::max<std::int64_t>(1, running.load()));
}

}  // namespace vireth
