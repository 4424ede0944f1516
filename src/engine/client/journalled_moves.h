#pragma once
// Renames in the game folder that must happen all together or not at all: each is recorded in
// the placement journal (placement_journal.h) before it is made, so that the next start can
// undo every one of them after a crash, or keep them all once the journal is committed. The
// client's move into the game folder makes its renames through here, and so do a repair and an
// update of an installed client.

#include <cstddef>
#include <filesystem>

#include "engine/client/placement_journal.h"
#include "engine/core/seam.h"

namespace vireth {

class JournalledMoves {
public:
    // Creates the journal at `journal_path`, which must not exist yet.
    JournalledMoves(const std::filesystem::path& journal_path,
                    const std::filesystem::path& game_dir);

    // Records the rename, then makes it; throws std::filesystem::filesystem_error when it fails.
    void move(const std::filesystem::path& from, const std::filesystem::path& to);

    // Every rename is made: the journal says so and is closed.
    void commit();

    // Closes the journal after a failure; what reached the file is what undoing needs.
    void abandon() noexcept;

private:
    // Where a crash would leave a different state on disk; tests stop the process here
    // (placement_checkpoint_seam below).
    void checkpoint();

    PlacementJournal _journal;
    std::size_t _checkpoints = 0;
};

// Where a crash would leave a different state on disk: after a rename is recorded, after it is
// made, and after the commit, numbered from 0 in that order. Tests stand in here to end the
// process at each of them; the system's own answer does nothing.
Seam<std::function<void(std::size_t checkpoint)>>& placement_checkpoint_seam();

}  // namespace vireth
