#pragma once
// The game's executable in the game folder, found the same way by the game-files check and the
// game launch.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/client/client_files.h"

namespace vireth {

inline constexpr std::string_view MAIN_EXECUTABLE = GAME_EXECUTABLE_NAME;
inline constexpr std::string_view LAUNCHER_EXECUTABLE = "Launcher.exe";

// Where the game executable search found the game. Levels: 1 main.exe and 2 Launcher.exe
// directly in the base directory, 3 main.exe and 4 Launcher.exe at most two folders below it.
struct GameExecutable {
    int level = 0;                // 0: nothing found
    std::filesystem::path path;   // the match, absolute when the base directory is
    std::string name;             // "main.exe" or "Launcher.exe"
    std::string relative_path;    // below the base directory with backslashes: Client\main.exe
    std::string relative_folder;  // Client, Games\Client; empty at levels 1 and 2
    std::string error;            // why the walk below the base directory failed

    bool found() const { return level != 0; }
};

// The game executable search shared by the game-files check and the game launch. Never
// throws; a failed walk leaves `error` set and nothing found.
GameExecutable find_game_executable(const std::filesystem::path& base_dir);

}  // namespace vireth
