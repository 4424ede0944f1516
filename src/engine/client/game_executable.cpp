/*
 * Looks for the game's program in an installation folder, in four levels of preference: the main
 * executable in the folder itself, the launcher there, then the main executable and last the
 * launcher up to two folders down. The first two are direct tests; the last two share one walk
 * that stops at the first main executable and keeps the first launcher in case none turns up. The
 * folder names on the way are held on a stack, from which a match gets its relative path.
 */
#include "engine/client/game_executable.h"

#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/own_folders.h"
#include "engine/core/utf8.h"

namespace vireth {

namespace {

std::string join_backslashed(const std::vector<std::string>& components) {
    std::string joined;
    for (const std::string& component : components) {
        if (!joined.empty()) {
            joined += '\\';
        }
        joined += component;
    }
    return joined;
}

// Carries a listing error out of the recursion to find_game_executable, which turns it into the
// result's error text.
class WalkFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string describe(const std::error_code& error, const std::filesystem::path& path) {
    return error.message() + ": '" + path_to_utf8(path) + "'";
}

// Pre-order walk at most two folders deep for main.exe, remembering the first Launcher.exe on
// the way: one walk serves levels 3 and 4, since level 4 would visit the folders in the same
// order and a main.exe anywhere wins over it.
class BelowBaseWalk {
public:
    explicit BelowBaseWalk(std::filesystem::path base) : _base(std::move(base)) {}

    void run() { visit_subfolders(_base, 0); }

    std::optional<GameExecutable> main_match;
    std::optional<GameExecutable> launcher_match;

private:
    static constexpr int DEEPEST_FOLDER = 2;

    void visit(const std::filesystem::path& folder, int depth) {
        if (test(folder, MAIN_EXECUTABLE, 3, main_match)) {
            return;
        }
        if (!launcher_match) {
            test(folder, LAUNCHER_EXECUTABLE, 4, launcher_match);
        }
        // Subfolders of the base are at depth 1, so base\a\b is still tested but base\a\b\c is not
        // entered.
        if (depth < DEEPEST_FOLDER) {
            visit_subfolders(folder, depth);
        }
    }

    bool test(const std::filesystem::path& folder, std::string_view name, int level,
              std::optional<GameExecutable>& slot) {
        const std::filesystem::path candidate = folder / name;
        if (!anything_at(candidate)) {
            return false;
        }
        GameExecutable match;
        match.level = level;
        match.path = candidate;
        match.name = std::string(name);
        match.relative_folder = join_backslashed(_components);
        // The walk tests only folders below the base, so _components holds at least one name here:
        // a and b give a\b\main.exe.
        match.relative_path = match.relative_folder + '\\' + match.name;
        slot = std::move(match);
        return true;
    }

    void visit_subfolders(const std::filesystem::path& folder, int depth) {
        std::error_code error;
        std::filesystem::directory_iterator entries(folder, error);
        for (const std::filesystem::directory_iterator end; !main_match; entries.increment(error)) {
            // Must come before the end test: after a failed opening or step the iterator equals
            // end, and the error would pass for the end of the folder.
            if (error) {
                if (error == std::errc::permission_denied) {
                    return;  // a folder we may not list is passed over, as Windows users expect
                }
                throw WalkFailure(describe(error, folder));
            }
            if (entries == end) {
                return;
            }
            std::error_code type_error;
            // Links are passed over, so the walk does not follow them out of the base; an entry
            // whose directory test fails is skipped too.
            if (entries->is_symlink(type_error) || !entries->is_directory(type_error)) {
                continue;
            }
            _components.push_back(path_to_utf8(entries->path().filename()));
            visit(entries->path(), depth + 1);
            _components.pop_back();
        }
    }

    std::filesystem::path _base;
    std::vector<std::string> _components;
};

GameExecutable direct_match(const std::filesystem::path& base_dir, std::string_view name,
                            int level) {
    GameExecutable match;
    if (anything_at(base_dir / name)) {
        match.level = level;
        match.path = base_dir / name;
        match.name = std::string(name);
        match.relative_path = match.name;
    }
    return match;
}

}  // namespace

GameExecutable find_game_executable(const std::filesystem::path& base_dir) {
    for (const auto& [name, level] :
         {std::pair{MAIN_EXECUTABLE, 1}, std::pair{LAUNCHER_EXECUTABLE, 2}}) {
        if (GameExecutable match = direct_match(base_dir, name, level); match.found()) {
            return match;
        }
    }
    BelowBaseWalk walk(base_dir);
    try {
        walk.run();
    } catch (const std::exception& failure) {
        // Wins over a launcher already found: the walk did not finish, so a main executable may
        // lie further on.
        GameExecutable failed;
        failed.error = failure.what();
        return failed;
    }
    if (walk.main_match) {
        return *walk.main_match;
    }
    if (walk.launcher_match) {
        return *walk.launcher_match;
    }
    return {};
}

}  // namespace vireth
