#pragma once
// SHA-256 on a thread of its own. A download digested in line stops reading the network while
// it hashes; handing the pieces to this thread lets hashing overlap with receiving, at the cost
// of a few bounded blocks of memory.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/transfer/sha256_hasher.h"

namespace vireth {

class BackgroundHasher {
public:
    BackgroundHasher();
    ~BackgroundHasher();
    BackgroundHasher(const BackgroundHasher&) = delete;
    BackgroundHasher& operator=(const BackgroundHasher&) = delete;

    // Copies the data; waits only while the hashing thread is several blocks behind.
    void update(const char* data, std::size_t size);

    // Waits for everything fed so far and gives the lower-case hexadecimal digest. Rethrows a
    // failure of the hashing thread. Call it once.
    std::string hex_digest();

private:
    using Block = std::vector<char>;

    void hand_over_filling_block();
    void stop_thread();
    void run();

    Sha256Hasher _hasher;
    Block _filling;
    std::deque<Block> _queued;
    std::vector<Block> _spare;
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _closing = false;
    std::exception_ptr _failure;
    std::thread _thread;
};

}  // namespace vireth
