// The once-a-second report of a wait, for both implementations of the platform layer; not part of
// the platform's interface.
#pragma once

#include <chrono>
#include <functional>

namespace vireth::platform {

// Calls `each_second` with the whole seconds since its own construction, once for each new
// second, when polled; a wait polls it between its short sleeps.
class SecondCounter {
public:
    explicit SecondCounter(std::function<void(std::chrono::seconds)> each_second);
    void poll();

private:
    std::function<void(std::chrono::seconds)> _each_second;
    std::chrono::steady_clock::time_point _start;
    std::chrono::seconds _reported{0};
};

}  // namespace vireth::platform
