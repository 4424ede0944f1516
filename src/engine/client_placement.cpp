/*
 * Moves a client tree into the game folder by renames and rolls them back when one fails. A first
 * pass compares the two trees and throws on a clash before anything has moved; a second pass makes
 * the renames through a journal in memory. That journal lasts only as long as the call, so it
 * undoes failures, not crashes.
 */
#include "engine/client_placement.h"

#include <system_error>
#include <vector>

#include "engine/logger.h"
#include "engine/utf8.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

bool is_folder_itself(const fs::path& path) {
    std::error_code error;
    return !platform::is_link_or_junction(path) &&
           fs::is_directory(fs::symlink_status(path, error));
}

bool anything_at(const fs::path& path) {
    std::error_code error;
    // A link counts even when its target is gone, since it still occupies the name.
    return fs::exists(fs::symlink_status(path, error));
}

[[noreturn]] void conflict(const fs::path& path, std::errc reason) {
    throw fs::filesystem_error("the client cannot replace it", path, std::make_error_code(reason));
}

// Renames done so far, undone in reverse order when a later one fails.
class MoveJournal {
public:
    void move(const fs::path& from, const fs::path& to) {
        fs::rename(from, to);
        _done.push_back({from, to});
    }

    void undo() noexcept {
        // Newest first: where a file was replaced, the new one has to leave the place before the
        // old one can return to it. A rename that fails is logged and the rest still run.
        for (auto move = _done.rbegin(); move != _done.rend(); ++move) {
            std::error_code error;
            fs::rename(move->to, move->from, error);
            if (error) {
                get_logger()->warn("Could not move {} back to {}: {}", path_to_utf8(move->to),
                                   path_to_utf8(move->from), error.message());
            }
        }
        _done.clear();
    }

private:
    struct Move {
        fs::path from;
        fs::path to;
    };
    std::vector<Move> _done;
};

// Nothing is moved until every place is known to take what the client puts there.
void check_places(const fs::path& incoming, const fs::path& game_dir) {
    for (const auto& item : fs::directory_iterator(incoming)) {
        const fs::path place = game_dir / item.path().filename();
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

void move_folder(const fs::path& incoming, const fs::path& game_dir, const fs::path& replaced,
                 MoveJournal& journal) {
    for (const auto& item : fs::directory_iterator(incoming)) {
        const fs::path name = item.path().filename();
        const fs::path place = game_dir / name;
        // Only folders on both sides are merged. A folder the game lacks moves in one rename with
        // all its content.
        if (is_folder_itself(item.path()) && is_folder_itself(place)) {
            move_folder(item.path(), place, replaced / name, journal);
            continue;
        }
        if (anything_at(place)) {
            // `replaced` is already the matching subfolder here: Data/a.txt is set aside as
            // replaced/Data/a.txt, and that folder is made only when needed.
            fs::create_directories(replaced);
            journal.move(place, replaced / name);
        }
        journal.move(item.path(), place);
    }
}

}  // namespace

void place_client(const fs::path& incoming, const fs::path& game_dir, const fs::path& replaced) {
    check_places(incoming, game_dir);
    MoveJournal journal;
    try {
        move_folder(incoming, game_dir, replaced, journal);
    } catch (...) {
        journal.undo();
        throw;
    }
}

bool remove_folder_tree(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path child = entry->path();
        // A link to a folder fails this test and goes to fs::remove, which takes the link and
        // leaves its target.
        if (is_folder_itself(child)) {
            remove_folder_tree(child);
        } else {
            std::error_code ignored;
            fs::remove(child, ignored);
        }
    }
    std::error_code ignored;
    fs::remove(folder, ignored);
    // Failures above are not reported; this look at the disk decides, so a folder that was never
    // there gives true.
    return !anything_at(folder);
}

}  // namespace vireth
