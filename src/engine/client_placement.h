#pragma once
// Moves an unpacked game client into the game folder, all or nothing.

#include <filesystem>

namespace vireth {

// Moves everything below `incoming` to the same place below `game_dir`. A file already there is
// first moved aside below `replaced`; should any move fail, every move made so far is undone,
// so the game folder is as it was, and the failure is thrown as
// std::filesystem::filesystem_error. A folder of the game where the client has a file, a file
// (or link) where it has a folder, fail before anything is moved.
void place_client(const std::filesystem::path& incoming, const std::filesystem::path& game_dir,
                  const std::filesystem::path& replaced);

// Removes `folder` with everything below it, best effort; links and junctions are removed as
// links and never followed. True when the folder is gone afterwards.
bool remove_folder_tree(const std::filesystem::path& folder);

}  // namespace vireth
