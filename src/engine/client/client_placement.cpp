/*
 * Merges an unpacked client into the game folder by renames, and takes an unfinished merge back.
 * place_client walks both trees once to find conflicts and again to move, sending each rename
 * through one JournalledMoves. The journal's committed flag decides what follows: without it
 * recover_client_placement undoes the recorded moves, with it only the journal is deleted. The
 * same function serves a failure in this run and one left by an earlier run.
 */
#include "engine/client/client_placement.h"

#include <system_error>
#include <vector>

#include "engine/client/journalled_moves.h"
#include "engine/client/placement_journal.h"
#include "engine/core/logger.h"
#include "engine/core/own_folders.h"
#include "engine/core/utf8.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void conflict(const fs::path& path, std::errc reason) {
    throw fs::filesystem_error("the client cannot replace it", path, std::make_error_code(reason));
}

// Nothing is moved until every place is known to take what the client puts there.
void check_places(const fs::path& incoming, const fs::path& game_dir) {
    for (const auto& item : fs::directory_iterator(incoming)) {
        const fs::path place = game_dir / item.path().filename();
        // A folder the game lacks needs no look inside, since move_folder will move it whole.
        if (is_folder_itself(item.path())) {
            if (is_folder_itself(place)) {
                check_places(item.path(), place);
            } else if (anything_at(place)) {
                conflict(place, std::errc::not_a_directory);
            }
        } else if (is_folder_itself(place)) {
            conflict(place, std::errc::is_a_directory);
        }
    }
}

// Only folders present on both sides are entered; anything else moves in one rename. If the game
// has `data` but not `data/maps`, then `data` is entered and `data/maps` moves whole, however many
// files it holds. Game files with no counterpart in `incoming` stay where they are.
void move_folder(const fs::path& incoming, const fs::path& game_dir, const fs::path& replaced,
                 JournalledMoves& moves) {
    for (const auto& item : fs::directory_iterator(incoming)) {
        const fs::path name = item.path().filename();
        const fs::path place = game_dir / name;
        if (is_folder_itself(item.path()) && is_folder_itself(place)) {
            move_folder(item.path(), place, replaced / name, moves);
            continue;
        }
        if (anything_at(place)) {
            // Made only when something is set aside, so `replaced` holds just the folders needed
            // for an undo.
            fs::create_directories(replaced);
            moves.move(place, replaced / name);
        }
        moves.move(item.path(), place);
    }
}

void remove_journal(const fs::path& journal_path) {
    std::error_code error;
    // A failure is only logged: thrown from here, it would make recover_client_placement report
    // FAILED although the moves were already settled.
    fs::remove(journal_path, error);
    if (error) {
        get_logger()->warn("Could not remove {}: {}", path_to_utf8(journal_path), error.message());
    }
}

PlacementRecovery undo_interrupted_move(const JournalContents& journal,
                                        const fs::path& journal_path, const fs::path& game_dir) {
    get_logger()->warn("The client's move into {} was interrupted; undoing its {} recorded moves",
                       path_to_utf8(game_dir), journal.moves.size());
    // The journal is removed only after the undo has returned; if the undo throws, it stays and
    // the caller reports FAILED.
    const std::size_t undone = undo_recorded_moves(journal);
    remove_journal(journal_path);
    get_logger()->info(
        "Client placement rolled back ({} moves undone): {} holds the previous "
        "client",
        undone, path_to_utf8(game_dir));
    return PlacementRecovery::ROLLED_BACK;
}

}  // namespace

void place_client(const fs::path& incoming, const fs::path& game_dir, const fs::path& replaced,
                  const fs::path& journal_path) {
    check_places(incoming, game_dir);
    JournalledMoves moves(journal_path, game_dir);
    try {
        move_folder(incoming, game_dir, replaced, moves);
        moves.commit();
    } catch (...) {
        moves.abandon();
        // Undone from the journal on disk, as the next start would after a crash, so both ways
        // back are one.
        if (recover_client_placement(journal_path, game_dir) == PlacementRecovery::FAILED) {
            get_logger()->error(
                "The game folder {} holds part of the new client until the next "
                "start undoes the move",
                path_to_utf8(game_dir));
        }
        // The first failure reaches the caller whether or not the undo worked.
        throw;
    }
    // The new client is the game now; what it replaced may go with the staging folder.
    remove_journal(journal_path);
}

PlacementRecovery recover_client_placement(const fs::path& journal_path, const fs::path& game_dir) {
    if (!anything_at(journal_path)) {
        return PlacementRecovery::NONE;
    }
    try {
        // Reading is inside the try as well, so a journal that cannot be read gives FAILED and
        // stays on disk.
        const JournalContents journal = read_placement_journal(journal_path, game_dir);
        if (!journal.committed) {
            return undo_interrupted_move(journal, journal_path, game_dir);
        }
        remove_journal(journal_path);
        get_logger()->info(
            "Client placement had finished before the installer stopped: {} "
            "holds the new client",
            path_to_utf8(game_dir));
        return PlacementRecovery::FINISHED;
    } catch (...) {
        log_exception("Could not finish or undo the client's interrupted move into " +
                      path_to_utf8(game_dir));
        return PlacementRecovery::FAILED;
    }
}

}  // namespace vireth
