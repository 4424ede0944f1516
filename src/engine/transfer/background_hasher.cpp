/*
 * Digests a byte stream on a second thread. Callers fill one block without the lock; full blocks
 * pass through a bounded queue to run(), which hashes them in order and returns the buffers for
 * reuse. One mutex guards the queue, spare buffers, closing flag and failure. Feed all data first,
 * then ask for the digest, which ends the thread.
 */
#include "engine/transfer/background_hasher.h"

#include <algorithm>

namespace vireth {

namespace {

constexpr std::size_t BLOCK_SIZE = 256 * 1024;
constexpr std::size_t MAX_QUEUED_BLOCKS = 8;

}  // namespace

// The thread starts here, which works because _thread is declared last: the mutex, queue and
// hasher that run() uses are already built.
BackgroundHasher::BackgroundHasher() : _thread([this] { run(); }) {
    _filling.reserve(BLOCK_SIZE);
}

BackgroundHasher::~BackgroundHasher() {
    stop_thread();
}

void BackgroundHasher::update(const char* data, std::size_t size) {
    while (size > 0) {
        // From an empty block, 600 KiB hands over two full blocks and leaves 88 KiB waiting for
        // more data or hex_digest().
        const std::size_t take = std::min(size, BLOCK_SIZE - _filling.size());
        _filling.insert(_filling.end(), data, data + take);
        data += take;
        size -= take;
        if (_filling.size() == BLOCK_SIZE) {
            hand_over_filling_block();
        }
    }
}

void BackgroundHasher::hand_over_filling_block() {
    std::unique_lock lock(_mutex);
    // A recorded failure also ends the wait, so the caller isn't held back by blocks that no
    // longer need hashing.
    _changed.wait(lock, [this] { return _queued.size() < MAX_QUEUED_BLOCKS || _failure; });
    _queued.push_back(std::move(_filling));
    if (!_spare.empty()) {
        _filling = std::move(_spare.back());
        _spare.pop_back();
    } else {
        _filling = Block();
        _filling.reserve(BLOCK_SIZE);
    }
    _filling.clear();
    _changed.notify_all();
}

std::string BackgroundHasher::hex_digest() {
    if (!_filling.empty()) {
        hand_over_filling_block();
    }
    stop_thread();
    if (_failure) {
        std::rethrow_exception(_failure);
    }
    // Read without the lock: the join in stop_thread() has ended the only other user of the
    // hasher.
    return _hasher.hex_digest();
}

void BackgroundHasher::stop_thread() {
    {
        const std::lock_guard lock(_mutex);
        _closing = true;
    }
    _changed.notify_all();
    // After hex_digest() the destructor comes here again and finds nothing to join.
    if (_thread.joinable()) {
        _thread.join();
    }
}

void BackgroundHasher::run() {
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [this] { return !_queued.empty() || _closing; });
        if (_queued.empty()) {
            return;  // closing, and everything handed over has been digested
        }
        Block block = std::move(_queued.front());
        _queued.pop_front();
        const bool failed_before = static_cast<bool>(_failure);
        // Hashing runs unlocked, so update() can queue more blocks meanwhile.
        lock.unlock();
        std::exception_ptr failure;
        try {
            if (!failed_before) {
                _hasher.update(block.data(), block.size());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure) {
            _failure = failure;
        }
        _spare.push_back(std::move(block));
        _changed.notify_all();
    }
}

}  // namespace vireth
