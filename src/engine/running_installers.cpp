/*
 * Keeps the list of batch files now running, which an Entry joins on construction and leaves on
 * destruction. One mutex guards the list, and a leaving Entry signals the condition variable on
 * which wait_until_none_below sleeps. Paths are stored and asked for in absolute form, so they can
 * be compared as text.
 */
#include "engine/running_installers.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace vireth::running_installers {

namespace {

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    // Keyed by number, not path: two runs of the same batch file are two entries, and one ending
    // leaves the other.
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
    // Purely textual, without touching the disk: against C:/a, C:/a/b/run.bat gives b/run.bat,
    // while C:/ab/run.bat gives ../ab/run.bat and is refused. Empty means there is no relative
    // path, as between two drives.
    const std::filesystem::path relative =
        path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// The caller must hold the registry's mutex.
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
    list.running.emplace(_id, std::filesystem::absolute(batch_path));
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
    const std::lock_guard lock(list.mutex);
    return below_locked(list, std::filesystem::absolute(folder));
}

bool wait_until_none_below(const std::filesystem::path& folder, std::chrono::milliseconds limit) {
    Registry& list = registry();
    const std::filesystem::path absolute = std::filesystem::absolute(folder);
    std::unique_lock lock(list.mutex);
    // The condition is tested before sleeping and again at the time limit, so a limit of zero just
    // asks.
    return list.changed.wait_for(lock, limit, [&] { return below_locked(list, absolute).empty(); });
}

}  // namespace vireth::running_installers
