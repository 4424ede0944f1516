#pragma once
// The runtime installers' batch files that are still running in this process's time, so that
// nothing removes a folder from under its own installer. A stop ends only the wait for a batch
// file; the batch file runs on, and stays on this list until it has ended.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vireth::running_installers {

// Entered by the batch runner for the time a batch file runs; removes itself when destroyed.
class Entry {
public:
    explicit Entry(const std::filesystem::path& batch_path);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

private:
    std::uint64_t _id;
};

// The batch files still running that lie in `folder` or below it.
std::vector<std::filesystem::path> running_below(const std::filesystem::path& folder);

// Waits at most `limit` for every batch file below `folder` to end; true when none runs now.
bool wait_until_none_below(const std::filesystem::path& folder, std::chrono::milliseconds limit);

}  // namespace vireth::running_installers
