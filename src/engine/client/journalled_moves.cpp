/*
 * Ties each rename to a journal line written first, so a crash between the two leaves a line
 * without its rename, which undoing passes over.
 */
#include "engine/client/journalled_moves.h"

#include <functional>

namespace vireth {

namespace fs = std::filesystem;

JournalledMoves::JournalledMoves(const fs::path& journal_path, const fs::path& game_dir)
    : _journal(journal_path, game_dir) {}

void JournalledMoves::move(const fs::path& from, const fs::path& to) {
    _journal.record_move(from, to);
    checkpoint();
    fs::rename(from, to);
    checkpoint();
}

void JournalledMoves::commit() {
    _journal.commit();
    _journal.close();
    checkpoint();
}

void JournalledMoves::abandon() noexcept {
    try {
        _journal.close();
    } catch (...) {
        // What reached the file is what undoing needs.
    }
}

void JournalledMoves::checkpoint() {
    // Runs after each step on disk and counts on: two moves and a commit are checkpoints 0 to 4,
    // the commit being the last.
    placement_checkpoint_seam().call([](std::size_t) {}, _checkpoints++);
}

Seam<std::function<void(std::size_t)>>& placement_checkpoint_seam() {
    static Seam<std::function<void(std::size_t)>> seam;
    return seam;
}

}  // namespace vireth
