/*
 * Turns the archive's entry names into destinations and then answers questions about the finished
 * plan. Each name is cleaned, joined to the target folder and tested, and the folders on its way
 * are looked up on disk for links; the first bad name throws, so no partial plan is returned.
 * PlannedPlaces then reduces the destinations and their parent folders to hashed keys, which
 * decide whether entries may be written in parallel and which temporary names are free.
 */
#include "engine/zip/extraction_plan.h"

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/utf8.h"
#include "engine/zip/zip_entry_path.h"
#include "platform/platform.h"

namespace vireth {

namespace {

// A link or junction already inside the target would carry the entry elsewhere; the folders
// an entry passes through are each looked at once.
class LinkGuard {
public:
    explicit LinkGuard(std::filesystem::path target_dir) : _target_dir(std::move(target_dir)) {}

    // Walks down from the target one component at a time. For the file a/b/c.txt it looks at a and
    // a/b; for the folder a/b/ it looks at both as well, because a folder's last component is not
    // replaced.
    void check(const PlannedEntry& entry, const std::string& name) {
        const std::filesystem::path relative = entry.destination().lexically_relative(_target_dir);
        std::filesystem::path walked = _target_dir;
        auto component = relative.begin();
        auto last = relative.end();
        if (!entry.is_folder && component != last) {
            --last;  // a link at the file's own place is replaced, not followed
        }
        for (; component != last; ++component) {
            walked /= *component;
            // A path seen before has already passed, since a link would have ended the planning,
            // so the disk is asked once per folder however many entries share it.
            if (!_seen.insert(walked).second) {
                continue;
            }
            if (platform::is_link_or_junction(walked)) {
                throw std::runtime_error(fmt::format("Entry name '{}' leads through the link {}",
                                                     name, path_to_utf8(walked)));
            }
        }
    }

private:
    std::filesystem::path _target_dir;
    std::set<std::filesystem::path> _seen;
};

PlannedEntry plan_entry(std::size_t index, const std::string& name,
                        const std::filesystem::path& target_dir) {
    PlannedEntry entry;
    entry.index = index;
    const ZipEntryPath cleaned = clean_entry_path(name);
    entry.is_folder = cleaned.is_folder;
    // Tested before any path is built, so the reason given is the cleaner's own.
    if (!cleaned.refusal.empty()) {
        throw std::runtime_error(fmt::format("Entry name '{}' {}", name, cleaned.refusal));
    }
    const std::filesystem::path destination = target_dir / cleaned.relative;
    if (cleaned.relative.empty()) {
        if (!entry.is_folder) {
            throw std::runtime_error(fmt::format(
                "Entry name '{}' leaves no file name once its unsafe parts are removed", name));
        }
        entry.destination_text = target_dir.native();  // "./" and the like name the folder
    } else if (!lies_below(target_dir, destination)) {
        throw std::runtime_error(
            fmt::format("Entry name '{}' points outside the target folder", name));
    } else {
        entry.destination_text = destination.native();
    }
    return entry;
}

// Windows and macOS compare names without regard to case; comparing that way everywhere
// only ever makes an archive take the careful road. Besides the ASCII letters, Windows
// upper-cases the dotless i and the long s to ASCII letters.
std::uint64_t comparison_key(const std::filesystem::path& path) {
    // Normalised first, so a/./b and a/b give one key; then A\B and a/b do too.
    const std::string text = path_to_utf8(path.lexically_normal());
    std::string key;
    key.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c - 'A' + 'a');
        } else if (c == '\\') {
            key += '/';
        } else if (text.compare(i, 2, "\xC4\xB1") == 0) {  // U+0131
            key += 'i';
            ++i;
        } else if (text.compare(i, 2, "\xC5\xBF") == 0) {  // U+017F
            key += 's';
            ++i;
        } else {
            key += c;
        }
    }
    return std::hash<std::string>{}(key);
}

}  // namespace

std::vector<PlannedEntry> plan_entries(const ZipArchive& archive,
                                       const std::filesystem::path& target_dir) {
    const std::vector<ZipEntry>& entries = archive.entries();
    std::vector<PlannedEntry> plan;
    plan.reserve(entries.size());
    LinkGuard links(target_dir);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        plan.push_back(plan_entry(index, entries[index].name, target_dir));
        // Runs after plan_entry has accepted the name, and one guard serves the whole loop so that
        // its memory of folders carries over.
        links.check(plan.back(), entries[index].name);
    }
    return plan;
}

PlannedPlaces::PlannedPlaces(const std::vector<PlannedEntry>& plan) {
    _files.reserve(plan.size());
    for (const PlannedEntry& entry : plan) {
        const std::filesystem::path destination = entry.destination();
        if (entry.is_folder) {
            _folders.insert(comparison_key(destination));
        } else {
            _files.push_back(comparison_key(destination));
        }
        // Climbs to the root. Whenever a folder is in the set, its parents are too or are added in
        // this same pass, which is what lets the climb stop early: after a/b/c.txt, the entry
        // a/b/d.txt stops at a/b.
        for (auto parent = destination.parent_path();
             parent.has_relative_path() && parent != parent.parent_path();
             parent = parent.parent_path()) {
            if (!_folders.insert(comparison_key(parent)).second) {
                break;  // its parents are in already
            }
        }
    }
    // Sorting brings equal keys together for adjacent_find and is required by the binary search in
    // is_planned.
    std::sort(_files.begin(), _files.end());
    // A.txt beside a.txt overlaps, and so does a file a beside a/b.txt. The same folder named
    // twice does not, as the set merges it.
    _entries_overlap = std::adjacent_find(_files.begin(), _files.end()) != _files.end() ||
                       std::any_of(_files.begin(), _files.end(), [this](std::uint64_t file) {
                           return _folders.count(file) != 0;
                       });
}

// Only reads, so extraction threads can call it at the same time without a lock once the
// constructor is done.
bool PlannedPlaces::is_planned(const std::filesystem::path& path) const {
    const std::uint64_t key = comparison_key(path);
    return std::binary_search(_files.begin(), _files.end(), key) || _folders.count(key) != 0;
}

}  // namespace vireth
