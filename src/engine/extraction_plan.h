#pragma once
// Where each entry of an archive goes, settled before the first byte is written, so that a
// hostile name stops the extraction while nothing of the archive is on disk yet.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <zip.h>

namespace vireth {

struct PlannedEntry {
    std::uint64_t index = 0;
    std::string name;
    std::filesystem::path destination;  // below the target folder
    bool is_folder = false;
};

// Throws std::runtime_error for an entry that would land outside the target folder: a name
// that leaves nothing, names a Windows device, or leads through a link inside the target.
std::vector<PlannedEntry> plan_entries(zip_t* archive, const std::filesystem::path& target_dir);

// Whether one entry's place depends on another's: the same file twice, or a file where a
// folder is needed. Such archives are extracted one entry after the other, so the outcome is
// the one the archive's order gives.
bool entries_overlap(const std::vector<PlannedEntry>& plan);

}  // namespace vireth
