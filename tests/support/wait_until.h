#pragma once
// Waiting for something another process does in its own time (a file it writes, its end). The
// limit is generous and only guards against a hang; no test measures how long it took.

#include <chrono>
#include <filesystem>
#include <thread>

namespace vireth::test_support {

template <typename Condition>
bool wait_until(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

inline bool wait_for_file(const std::filesystem::path& path,
                          std::chrono::seconds limit = std::chrono::seconds(60)) {
    return wait_until([&path] { return std::filesystem::exists(path); }, limit);
}

}  // namespace vireth::test_support
