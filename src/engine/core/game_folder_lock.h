#pragma once
// One installer per game folder. The window, for its whole life, and every command that writes
// in the game folder hold this lock; a second copy is refused before it touches anything, so
// two copies never remove each other's downloads, staging folder or moved files.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace vireth {

inline constexpr const char* GAME_FOLDER_LOCK_NAME = "Vireth_Installer.lock";
inline constexpr const char* ALREADY_RUNNING_MESSAGE =
    "Vireth Installer is already running in this folder";

class GameFolderLock {
public:
    // Takes the lock of `base_dir`, logging a refusal or a failure. A lock that cannot be taken
    // because the folder cannot be written lets the caller go on: nothing can be written there
    // by anyone to fight over. One refused because something planted stands at its name (see
    // refused()) does not.
    explicit GameFolderLock(const std::filesystem::path& base_dir);
    // Notes in the lock file that this run ended in order.
    ~GameFolderLock();
    GameFolderLock(const GameFolderLock&) = delete;
    GameFolderLock& operator=(const GameFolderLock&) = delete;

    // Another installer (window or command) works in this folder now.
    bool held_elsewhere() const;

    // Something that is not the installer's lock file stands at its name (a link, a hard link to
    // a file elsewhere, a FIFO, a device, a folder): the caller must not run in this folder, for
    // a second installer would not be stopped. What to tell the player, naming what was found.
    bool refused() const;
    std::string refusal_message() const;

    // The run that held the lock before this one ended without closing (a crash, a kill, a
    // power cut): the lock file still says it runs.
    bool previous_run_ended_abnormally() const { return _previous_run_unclosed; }

private:
    std::filesystem::path _path;
    std::unique_ptr<platform::FileLock> _lock;
    bool _previous_run_unclosed = false;
};

}  // namespace vireth
