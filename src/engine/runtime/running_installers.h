#pragma once
// The runtime installers' batch files that are still running, so that nothing removes a folder
// from under its own installer and no second installer starts beside one. A stop ends only the
// wait for a batch file; the batch file runs on, and stays on this process's list until it has
// ended. One that an earlier run of the installer left running is known by the record in its
// folder (installer_record.h).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/core/stop_token.h"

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

// The batch files still running that lie in `folder` or below it: this process's, and the one
// that the record in `folder` itself names while its process runs.
std::vector<std::filesystem::path> running_below(const std::filesystem::path& folder);

// Waits at most `limit` for every batch file below `folder` to end, or until `stop` is
// requested; true when none runs now.
bool wait_until_none_below(const std::filesystem::path& folder, std::chrono::milliseconds limit,
                           StopToken stop = {});

}  // namespace vireth::running_installers
