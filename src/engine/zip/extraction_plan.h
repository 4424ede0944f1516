#pragma once
// Where each entry of an archive goes, settled before the first byte is written, so that a
// hostile name stops the extraction while nothing of the archive is on disk yet.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "engine/zip/zip_reader.h"

namespace vireth {

struct PlannedEntry {
    std::size_t index = 0;  // in the archive's directory
    // Below the target folder. Kept as text: a path object also keeps each of its components
    // apart, several times the memory, and a plan may have hundreds of thousands of entries.
    std::filesystem::path::string_type destination_text;
    bool is_folder = false;

    std::filesystem::path destination() const { return destination_text; }
};

// Throws std::runtime_error for an entry that would land outside the target folder: a name
// that leaves nothing, names a Windows device, holds a control character, or leads through a
// link inside the target.
std::vector<PlannedEntry> plan_entries(const ZipArchive& archive,
                                       const std::filesystem::path& target_dir);

// Every place a plan writes, the folders above its entries included, compared as Windows
// compares names: without regard to case. Each name is held as a 64-bit hash: two names that
// differ but share a hash count as one place, which only ever makes an extraction more careful
// (one entry after the other, or a temporary name passed over), and half a million entries take
// 4 MB rather than 60.
class PlannedPlaces {
public:
    explicit PlannedPlaces(const std::vector<PlannedEntry>& plan);

    // Whether one entry's place depends on another's: the same file twice, or a file where a
    // folder is needed. Such archives are extracted one entry after the other, so the outcome
    // is the one the archive's order gives.
    bool entries_overlap() const { return _entries_overlap; }

    // Whether some entry of the plan writes at `path` or creates it as a folder; a temporary
    // file must never take such a name.
    bool is_planned(const std::filesystem::path& path) const;

private:
    std::vector<std::uint64_t> _files;  // sorted
    std::unordered_set<std::uint64_t> _folders;
    bool _entries_overlap = false;
};

}  // namespace vireth
