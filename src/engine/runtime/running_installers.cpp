#include "engine/runtime/running_installers.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "engine/runtime/installer_record.h"

namespace vireth::running_installers {

namespace {

// How often the process named by a record of an earlier run is asked whether it still runs.
constexpr auto RECORD_POLL_INTERVAL = std::chrono::milliseconds(250);

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::uint64_t, std::filesystem::path> running;
    std::uint64_t next_id = 0;
};

// Never destroyed: a batch file still running when the process ends is waited for on a
// thread of its own, which may still leave the list while static objects are torn down.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

bool lies_below(const std::filesystem::path& folder, const std::filesystem::path& path) {
    const std::filesystem::path relative =
        path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

std::vector<std::filesystem::path> below_locked(const Registry& registry,
                                                const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& [id, batch_path] : registry.running) {
        if (lies_below(folder, batch_path)) {
            found.push_back(batch_path);
        }
    }
    return found;
}

}  // namespace

Entry::Entry(const std::filesystem::path& batch_path) {
    Registry& list = registry();
    const std::lock_guard lock(list.mutex);
    _id = list.next_id++;
    list.running.emplace(_id, std::filesystem::absolute(batch_path).lexically_normal());
}

Entry::~Entry() {
    Registry& list = registry();
    {
        const std::lock_guard lock(list.mutex);
        list.running.erase(_id);
    }
    list.changed.notify_all();
}

std::vector<std::filesystem::path> running_below(const std::filesystem::path& folder) {
    Registry& list = registry();
    const std::filesystem::path absolute = std::filesystem::absolute(folder);
    std::vector<std::filesystem::path> found;
    {
        const std::lock_guard lock(list.mutex);
        found = below_locked(list, absolute);
    }
    // This process's own batch file has a record as well; it is on the list already.
    if (const auto earlier = installer_record::running_in(absolute)) {
        const std::filesystem::path batch_path = earlier->batch_path.lexically_normal();
        if (std::find(found.begin(), found.end(), batch_path) == found.end()) {
            found.push_back(batch_path);
        }
    }
    return found;
}

bool wait_until_none_below(const std::filesystem::path& folder, std::chrono::milliseconds limit,
                           StopToken stop) {
    Registry& list = registry();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (running_below(folder).empty()) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || stop.stop_requested()) {
            return false;
        }
        // This process's batch files announce their end; a record's process is asked again.
        std::unique_lock lock(list.mutex);
        list.changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                        deadline - now, RECORD_POLL_INTERVAL));
    }
}

}  // namespace vireth::running_installers
