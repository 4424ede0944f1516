#pragma once
// The record on disk of the renames that put an unpacked client into the game folder, so that a
// crash at any moment of the move can be finished or undone by the next start: the game folder
// then holds wholly the old client or wholly the new one, never a mix and never a loss.
//
// The file holds one JSON object per line: a header, one line per rename written before the
// rename is made, and a last line once every rename is made. Paths are relative to the game
// folder. A line cut short by a crash is the last one and is ignored: its rename never happened.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/platform.h"

namespace vireth {

class PlacementJournal {
public:
    // Creates the journal at `path`, which must not exist yet.
    PlacementJournal(const std::filesystem::path& path, const std::filesystem::path& game_dir);

    // Records a rename from `from` to `to`, both below the game folder, before it is made.
    void record_move(const std::filesystem::path& from, const std::filesystem::path& to);

    // Every recorded rename is made: from now on the new client is the game.
    void commit();

    // Closes the file; a journal that was never committed stays on disk to be undone.
    void close();

private:
    void write_line(const std::string& line);

    std::filesystem::path _game_dir;
    std::optional<platform::NewFile> _file;
};

struct RecordedMove {
    std::filesystem::path from;
    std::filesystem::path to;
};

struct JournalContents {
    std::filesystem::path game_dir;
    std::vector<RecordedMove> moves;  // absolute, in the order they were recorded
    bool committed = false;
};

// Reads a journal back, which must be a file of the installer's own (see read_own_file). Every
// path must lie below `game_dir`, since the journal lies in a folder that users can write: a
// journal that breaks this rule is refused with std::runtime_error, and nothing is moved.
JournalContents read_placement_journal(const std::filesystem::path& path,
                                       const std::filesystem::path& game_dir);

// Undoes the recorded renames in reverse order, each only where its destination holds the
// moved entry and its source is free. Right before each rename, both of its paths must reach the
// game folder without passing through a link, a junction or a file, or it throws
// std::runtime_error and moves nothing more. Returns the number of renames undone; throws
// std::filesystem::filesystem_error when one of them cannot be undone, leaving the journal for
// a later try.
std::size_t undo_recorded_moves(const JournalContents& journal);

}  // namespace vireth
