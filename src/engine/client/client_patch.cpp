/*
 * Changes chosen files of the installed client so that the change either completes or is taken
 * back. New contents are unpacked into a staging folder, the places they will take are checked,
 * and the files are then renamed into place through one JournalledMoves, with any file they
 * replace renamed into the replaced folder. The journal on disk ties the steps together:
 * recover_client_placement reads it after a failure here and whenever staging is prepared or
 * removed. The order needed is prepare, unpack, apply, remove.
 */
#include "engine/client/client_patch.h"

#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "engine/client/client_files.h"
#include "engine/client/client_placement.h"
#include "engine/client/client_record.h"
#include "engine/client/journalled_moves.h"
#include "engine/core/file_writer.h"
#include "engine/core/logger.h"
#include "engine/core/own_folders.h"
#include "engine/core/utf8.h"
#include "engine/zip/zip_entry_stream.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

// The stop token is looked at once per block, so this also bounds the work done after a stop is
// asked for; a 1 MiB entry takes at least four reads.
constexpr std::size_t UNPACK_BLOCK_SIZE = 256 * 1024;

[[noreturn]] void conflict(const fs::path& path, std::errc reason) {
    throw fs::filesystem_error("the client cannot replace it", path, std::make_error_code(reason));
}

// Every folder on the way from the game folder to `relative` that is there is a folder itself:
// a link there (which anyone able to write the game folder can make) would carry the write or
// the removal elsewhere. For a file to be placed, missing folders are made; for one to be
// removed, a missing folder ends the way, since nothing below it is there to remove. (Recorded
// paths are plain, relative and without a step up: the record's reader refuses any other.)
enum class MissingFolder { CREATE, ENDS_THE_WAY };

// For `a/b/c.bin` this looks at `a` and then `a/b`, but not at `c.bin`, whose place the caller
// deals with. Going from the top down, each folder's parent is known to be real before
// create_directory adds one level.
void check_way(const fs::path& base_dir, const fs::path& relative, MissingFolder missing) {
    fs::path folder = base_dir;
    for (const fs::path& part : relative.parent_path()) {
        folder /= part;
        if (!anything_at(folder)) {
            if (missing == MissingFolder::ENDS_THE_WAY) {
                return;
            }
            fs::create_directory(folder);
        } else if (!is_folder_itself(folder)) {
            conflict(folder, std::errc::not_a_directory);
        }
    }
}

// Deals only with a real folder; a file or link at the place is left for move_patch to set aside.
// fs::remove refuses a folder that holds anything, so one call is both test and removal.
void clear_place(const fs::path& place) {
    if (!is_folder_itself(place)) {
        return;
    }
    std::error_code error;
    if (!fs::remove(place, error) || error) {
        // Whatever the folder holds is not the client's: it stays, and so does the damage.
        conflict(place, std::errc::is_a_directory);
    }
    get_logger()->info("Removed the empty folder where the client's file belongs: {}",
                       path_to_utf8(place));
}

void set_aside(const fs::path& place, const fs::path& aside, JournalledMoves& moves) {
    fs::create_directories(aside.parent_path());
    moves.move(place, aside);
}

// Expects the ways to have been checked by apply_client_patch. Replacing a file takes two
// journalled moves, the old one out and then the new one in, so the old content survives for an
// undo; a file with nothing in its place takes one.
void move_patch(const fs::path& base_dir, const fs::path& incoming, const fs::path& replaced,
                const ClientPatch& patch, JournalledMoves& moves) {
    for (const std::string& path : patch.placed) {
        const fs::path relative = utf8_to_path(path);
        const fs::path place = base_dir / relative;
        if (anything_at(place)) {
            set_aside(place, replaced / relative, moves);
        }
        moves.move(incoming / relative, place);
    }
    for (const std::string& path : patch.removed) {
        const fs::path relative = utf8_to_path(path);
        const fs::path place = base_dir / relative;
        // A file already gone needs no move, and a folder under that name is not the recorded
        // file, so both are passed over.
        if (anything_at(place) && !is_folder_itself(place)) {
            set_aside(place, replaced / relative, moves);
        }
    }
    // Moved last and through the same journal, the record changes only after its files have, and
    // an undo takes it back with them.
    if (patch.new_record) {
        const fs::path record = client_record_path(base_dir);
        if (anything_at(record)) {
            set_aside(record, replaced / CLIENT_RECORD_NAME, moves);
        }
        moves.move(incoming / CLIENT_RECORD_NAME, record);
    }
}

}  // namespace

ClientStagingPaths client_staging_paths(const fs::path& base_dir) {
    const fs::path staging = base_dir / CLIENT_STAGING_FOLDER_NAME;
    return {staging, staging / utf8_to_path(CLIENT_INCOMING_FOLDER),
            staging / utf8_to_path(CLIENT_REPLACED_FOLDER), staging / CLIENT_PLACEMENT_JOURNAL,
            staging / "fetched.pieces"};
}

void prepare_client_staging(const ClientStagingPaths& paths, const fs::path& base_dir) {
    // Recovery comes before the folder is made anew, since the journal and the set-aside files it
    // needs lie inside it.
    if (recover_client_placement(paths.journal, base_dir) == PlacementRecovery::FAILED) {
        throw std::runtime_error("an interrupted move of the client could not be undone");
    }
    prepare_own_folder(paths.staging);
    create_own_subfolder(paths.incoming.parent_path());
    create_own_subfolder(paths.incoming);
}

void remove_client_staging(const ClientStagingPaths& paths, const fs::path& base_dir) {
    try {
        // After a failed recovery the folder stays, because a later try needs the journal and old
        // files in it.
        if (recover_client_placement(paths.journal, base_dir) != PlacementRecovery::FAILED &&
            anything_at(paths.staging)) {
            remove_folder_tree(paths.staging);
        }
    } catch (...) {
        log_exception("Could not remove the staging folder " + path_to_utf8(paths.staging));
    }
}

std::string blocked_place(const fs::path& base_dir, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const fs::path place = base_dir / utf8_to_path(path);
        std::error_code error;
        // When the folder cannot be read, is_empty returns false and the place counts as blocked
        // too. An empty folder does not count, because clear_place can take it away.
        if (is_folder_itself(place) && !fs::is_empty(place, error)) {
            return path;
        }
    }
    return {};
}

bool unpack_entry_to(platform::ReadOnlyFile& archive, const ZipEntry& entry,
                     const fs::path& destination, const StopToken& stop) {
    fs::create_directories(destination.parent_path());
    std::vector<std::uint8_t> input_buffer;
    const std::unique_ptr<ZipEntryStream> stream = open_zip_entry(archive, entry, input_buffer);
    FileWriter writer(destination);
    std::vector<char> block(UNPACK_BLOCK_SIZE);
    for (;;) {
        if (stop.stop_requested()) {
            return false;
        }
        const std::size_t count = stream->read(block.data(), block.size());
        if (count == 0) {
            break;
        }
        writer.write(block.data(), count);
    }
    writer.close();
    return true;
}

void apply_client_patch(const fs::path& base_dir, const fs::path& incoming,
                        const fs::path& replaced, const fs::path& journal_path,
                        const ClientPatch& patch) {
    // Both loops finish before the journal is opened, so a conflict found here leaves no moves to
    // undo.
    for (const std::string& path : patch.removed) {
        check_way(base_dir, utf8_to_path(path), MissingFolder::ENDS_THE_WAY);
    }
    for (const std::string& path : patch.placed) {
        check_way(base_dir, utf8_to_path(path), MissingFolder::CREATE);
        clear_place(base_dir / utf8_to_path(path));
    }
    JournalledMoves moves(journal_path, base_dir);
    try {
        move_patch(base_dir, incoming, replaced, patch, moves);
        moves.commit();
    } catch (...) {
        moves.abandon();
        // Undone from the journal on disk, as the next start would after a crash.
        if (recover_client_placement(journal_path, base_dir) == PlacementRecovery::FAILED) {
            get_logger()->error(
                "The game folder {} holds part of the change until the next start "
                "undoes it",
                path_to_utf8(base_dir));
        }
        throw;
    }
    // The journal is committed by now, so if it cannot be removed, the next recovery keeps the new
    // files.
    std::error_code error;
    fs::remove(journal_path, error);
}

}  // namespace vireth
