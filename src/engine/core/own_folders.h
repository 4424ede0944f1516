#pragma once
// The folders the installer makes, empties and deletes in the game folder (the client's staging
// folder, the runtime folders). Ordinary users can often write the game folder while the
// installer runs with administrator rights, so a link or junction planted at one of these names
// must never carry a write or a deletion elsewhere: links are removed as links, never entered.

#include <filesystem>

namespace vireth {

// True for a folder that is a folder itself, not a link or junction to one.
bool is_folder_itself(const std::filesystem::path& path);

// True when anything is at `path`, a dangling link included.
bool anything_at(const std::filesystem::path& path);

// Makes `folder` an empty folder of the installer's own: a link or junction there is removed
// as a link (a WARNING names it), a folder is emptied, then the folder is created anew. Throws
// std::filesystem::filesystem_error when something else stands there (a file) or when what was
// there could not all be removed.
void prepare_own_folder(const std::filesystem::path& folder);

// Creates `folder` inside a folder of the installer's own, or accepts it when it already is a
// folder itself; a link there fails with std::filesystem::filesystem_error.
void create_own_subfolder(const std::filesystem::path& folder);

// Removes `folder` with everything below it, best effort. A link or junction, at `folder` or
// below it, is removed as a link and never followed. True when nothing is left at `folder`.
bool remove_folder_tree(const std::filesystem::path& folder);

}  // namespace vireth
