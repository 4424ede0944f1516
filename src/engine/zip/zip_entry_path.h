#pragma once
// Where an archive entry may land. Entry names come from whoever built the archive, so every
// name is reduced to plain components below the target folder before anything is written.

#include <filesystem>
#include <string>
#include <string_view>

namespace vireth {

struct ZipEntryPath {
    std::filesystem::path relative;  // empty when nothing is left of the name
    bool is_folder = false;          // the name ended with a separator
    // Set when the name can never be written as named: Windows would open a device for a
    // component ("CON", "aux.txt", "COM1.log", "CON."), or the name holds a control character.
    // Such an entry is refused, not renamed, since no cleaned name would be the one the archive
    // meant.
    std::string refusal;
};

// `name` is the decoded UTF-8 entry name. Both separators split components; a drive or UNC
// prefix is removed; the dots and blanks that end a component are removed, as Windows removes
// them; components left empty (among them those of dots alone: ".", "..", "...") are dropped,
// not resolved; the characters : < > | " ? * become underscores.
ZipEntryPath clean_entry_path(std::string_view name);

// Whether `candidate` lies strictly below `folder`, judged on the written-out paths alone.
bool lies_below(const std::filesystem::path& folder, const std::filesystem::path& candidate);

}  // namespace vireth
