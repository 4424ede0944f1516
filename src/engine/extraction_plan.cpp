#include "engine/extraction_plan.h"

#include <set>
#include <stdexcept>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/utf8.h"
#include "engine/zip_entry_path.h"
#include "engine/zip_reader.h"
#include "platform/platform.h"

namespace vireth {

namespace {

std::uint64_t entry_count(zip_t* archive) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        throw std::runtime_error("archive entry count unavailable");
    }
    return static_cast<std::uint64_t>(count);
}

// A link or junction already inside the target would carry the entry elsewhere; the folders
// an entry passes through are each looked at once.
class LinkGuard {
public:
    explicit LinkGuard(std::filesystem::path target_dir) : _target_dir(std::move(target_dir)) {}

    void check(const PlannedEntry& entry) {
        const std::filesystem::path relative = entry.destination.lexically_relative(_target_dir);
        std::filesystem::path walked = _target_dir;
        auto component = relative.begin();
        auto last = relative.end();
        if (!entry.is_folder && component != last) {
            --last;  // a link at the file's own place is replaced, not followed
        }
        for (; component != last; ++component) {
            walked /= *component;
            if (!_seen.insert(walked).second) {
                continue;
            }
            if (platform::is_link_or_junction(walked)) {
                throw std::runtime_error(fmt::format("Entry name '{}' leads through the link {}",
                                                     entry.name, path_to_utf8(walked)));
            }
        }
    }

private:
    std::filesystem::path _target_dir;
    std::set<std::filesystem::path> _seen;
};

PlannedEntry plan_entry(zip_t* archive, std::uint64_t index,
                        const std::filesystem::path& target_dir) {
    PlannedEntry entry;
    entry.index = index;
    entry.name = entry_name(archive, index);
    const ZipEntryPath cleaned = clean_entry_path(entry.name);
    entry.is_folder = cleaned.is_folder;
    entry.destination = target_dir / cleaned.relative;
    if (!cleaned.refusal.empty()) {
        throw std::runtime_error(fmt::format("Entry name '{}' {}", entry.name, cleaned.refusal));
    }
    if (cleaned.relative.empty()) {
        if (!entry.is_folder) {
            throw std::runtime_error(
                fmt::format("Entry name '{}' leaves no file name once its unsafe parts are removed",
                            entry.name));
        }
        entry.destination = target_dir;  // "./" and the like name the folder itself
    } else if (!lies_below(target_dir, entry.destination)) {
        throw std::runtime_error(
            fmt::format("Entry name '{}' points outside the target folder", entry.name));
    }
    return entry;
}

// Windows and macOS compare names without regard to case; comparing that way everywhere
// only ever makes an archive take the careful road.
std::string comparison_key(const std::filesystem::path& path) {
    std::string key = path_to_utf8(path.lexically_normal());
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c == '\\') {
            c = '/';
        }
    }
    return key;
}

}  // namespace

std::vector<PlannedEntry> plan_entries(zip_t* archive, const std::filesystem::path& target_dir) {
    std::vector<PlannedEntry> plan;
    const std::uint64_t total = entry_count(archive);
    plan.reserve(total);
    LinkGuard links(target_dir);
    for (std::uint64_t index = 0; index < total; ++index) {
        plan.push_back(plan_entry(archive, index, target_dir));
        links.check(plan.back());
    }
    return plan;
}

bool entries_overlap(const std::vector<PlannedEntry>& plan) {
    std::unordered_set<std::string> files;
    std::unordered_set<std::string> folders;
    for (const PlannedEntry& entry : plan) {
        const std::string key = comparison_key(entry.destination);
        if (entry.is_folder) {
            folders.insert(key);
        } else if (!files.insert(key).second) {
            return true;
        }
        for (auto parent = entry.destination.parent_path();
             parent.has_relative_path() && parent != parent.parent_path();
             parent = parent.parent_path()) {
            if (!folders.insert(comparison_key(parent)).second) {
                break;  // its parents are in already
            }
        }
    }
    for (const std::string& file : files) {
        if (folders.count(file)) {
            return true;
        }
    }
    return false;
}

}  // namespace vireth
