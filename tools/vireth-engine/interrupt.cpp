#include "interrupt.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace vireth::tool {

namespace {

// A signal handler may only touch lock-free atomics; requesting the stop itself takes locks,
// so a thread of its own passes the signal on.
std::atomic<bool> interrupt_arrived{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int) {
    interrupt_arrived = true;
}

}  // namespace

StopToken stop_on_interrupt() {
    static StopSource* const source = [] {
        auto* created = new StopSource;  // outlives the watcher, which is never joined
        std::signal(SIGINT, on_interrupt);
        std::thread([created] {
            while (!interrupt_arrived) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            created->request_stop();
        }).detach();
        return created;
    }();
    return source->get_token();
}

bool interrupted() {
    return interrupt_arrived;
}

}  // namespace vireth::tool
