#pragma once
// Moves an unpacked game client into the game folder, all or nothing, even across a crash.

#include <cstddef>
#include <filesystem>
#include <functional>

#include "engine/client/journalled_moves.h"

namespace vireth {

// Moves everything below `incoming` to the same place below `game_dir`. A file already there is
// first moved aside below `replaced`. Every rename is recorded in the journal at
// `journal_path` before it is made (see placement_journal.h); should any move fail, every move
// made so far is undone, so the game folder is as it was, and the failure is thrown as
// std::filesystem::filesystem_error. A folder of the game where the client has a file, a file
// (or link) where it has a folder, fail before anything is moved. On success the journal is
// committed, then removed.
void place_client(const std::filesystem::path& incoming, const std::filesystem::path& game_dir,
                  const std::filesystem::path& replaced, const std::filesystem::path& journal_path);

enum class PlacementRecovery {
    NONE,         // no journal: nothing was interrupted
    ROLLED_BACK,  // a move was interrupted and undone: the game folder holds the old client
    FINISHED,     // the move had been completed: the game folder holds the new client
    FAILED,       // the journal could not be read or undone; it stays for a later try
};

// Finishes or undoes a move that a crash interrupted, by the journal at `journal_path`, and
// removes the journal unless it FAILED. Logs what it found and did. Never throws.
PlacementRecovery recover_client_placement(const std::filesystem::path& journal_path,
                                           const std::filesystem::path& game_dir);

}  // namespace vireth
