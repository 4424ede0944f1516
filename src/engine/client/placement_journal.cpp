#include "engine/client/placement_journal.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/own_folders.h"
#include "engine/core/utf8.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

constexpr const char* JOURNAL_KIND = "vireth client placement";
constexpr int JOURNAL_VERSION = 1;

// One line per rename, two paths each: twice what the largest client record holds.
constexpr std::uint64_t LARGEST_JOURNAL = std::uint64_t{128} * 1024 * 1024;

std::string read_journal_text(const fs::path& path) {
    try {
        return platform::read_own_file(path, LARGEST_JOURNAL);
    } catch (const platform::FileRefused& refused) {
        throw std::runtime_error("placement journal: " + path_to_utf8(path) + " is " +
                                 refused.found());
    }
}

// A recorded path turned back into a place below the game folder, or a refusal.
fs::path place_below(const fs::path& game_dir, const nlohmann::json& value) {
    if (!value.is_string()) {
        throw std::runtime_error("placement journal: a path that is not text");
    }
    // Each component is checked below, so the place can only ever be inside the game folder.
    const fs::path relative = utf8_to_path(value.get<std::string>());
    if (relative.empty() || relative.has_root_path() || relative.is_absolute()) {
        throw std::runtime_error("placement journal: a path not relative to the game folder");
    }
    for (const fs::path& component : relative) {
        if (component == ".." || component == "." || component.empty()) {
            throw std::runtime_error("placement journal: a path leaving the game folder");
        }
    }
    return game_dir / relative;
}

// Every folder on the way from the game folder to `place` must be a folder itself; the entry at
// the end is moved as it is, a link included. Checked right before each rename, not when the
// journal is read: the folder may be written by others meanwhile.
void check_way(const fs::path& game_dir, const fs::path& place) {
    fs::path folder = game_dir;
    for (const fs::path& component : place.lexically_relative(game_dir).parent_path()) {
        folder /= component;
        if (!is_folder_itself(folder) && anything_at(folder)) {
            throw std::runtime_error("placement journal: a path through a link or a file: " +
                                     path_to_utf8(folder));
        }
    }
}

std::string relative_text(const fs::path& game_dir, const fs::path& path) {
    const fs::path relative = path.lexically_relative(game_dir);
    if (relative.empty() || *relative.begin() == "..") {
        throw std::invalid_argument("placement journal: " + path_to_utf8(path) +
                                    " is not below the game folder");
    }
    return path_to_utf8(relative);
}

}  // namespace

PlacementJournal::PlacementJournal(const fs::path& path, const fs::path& game_dir)
    : _game_dir(game_dir) {
    _file.emplace(path);
    write_line(nlohmann::json{{"journal", JOURNAL_KIND}, {"version", JOURNAL_VERSION}}.dump());
}

void PlacementJournal::record_move(const fs::path& from, const fs::path& to) {
    write_line(nlohmann::json{{"from", relative_text(_game_dir, from)},
                              {"to", relative_text(_game_dir, to)}}
                   .dump());
}

void PlacementJournal::commit() {
    write_line(nlohmann::json{{"committed", true}}.dump());
}

void PlacementJournal::close() {
    if (_file) {
        _file->close();
        _file.reset();
    }
}

// Each line goes to the system at once (the file is unbuffered), so a process that is killed
// right after leaves it on disk.
void PlacementJournal::write_line(const std::string& line) {
    const std::string text = line + "\n";
    _file->write(text.data(), text.size());
}

JournalContents read_placement_journal(const fs::path& path, const fs::path& game_dir) {
    const std::string text = read_journal_text(path);
    JournalContents contents;
    contents.game_dir = game_dir;
    std::size_t start = 0;
    bool header_seen = false;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            break;  // cut short by a crash: its rename was never made
        }
        const nlohmann::json line =
            nlohmann::json::parse(text.begin() + static_cast<std::ptrdiff_t>(start),
                                  text.begin() + static_cast<std::ptrdiff_t>(end), nullptr,
                                  /*allow_exceptions=*/false);
        start = end + 1;
        if (!line.is_object()) {
            throw std::runtime_error("placement journal: a line that is not a record");
        }
        if (!header_seen) {
            if (line.value("journal", "") != JOURNAL_KIND ||
                line.value("version", 0) != JOURNAL_VERSION) {
                throw std::runtime_error("placement journal: not a journal of this installer");
            }
            header_seen = true;
        } else if (line.contains("committed")) {
            contents.committed = true;
        } else {
            contents.moves.push_back({place_below(game_dir, line.value("from", nlohmann::json())),
                                      place_below(game_dir, line.value("to", nlohmann::json()))});
        }
    }
    if (!header_seen) {
        throw std::runtime_error("placement journal: no header");
    }
    return contents;
}

std::size_t undo_recorded_moves(const JournalContents& journal) {
    std::size_t undone = 0;
    for (auto move = journal.moves.rbegin(); move != journal.moves.rend(); ++move) {
        check_way(journal.game_dir, move->to);
        check_way(journal.game_dir, move->from);
        if (!anything_at(move->to) || anything_at(move->from)) {
            continue;  // recorded, but the crash came before the rename was made
        }
        fs::rename(move->to, move->from);
        ++undone;
    }
    return undone;
}

}  // namespace vireth
