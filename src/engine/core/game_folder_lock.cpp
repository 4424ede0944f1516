#include "engine/core/game_folder_lock.h"

#include "engine/core/logger.h"
#include "engine/core/utf8.h"

namespace vireth {

namespace {

// What the lock file says while a run holds it, and once that run has closed.
constexpr std::string_view RUNNING_MARK = "running";
constexpr std::string_view CLOSED_MARK = "closed";

}  // namespace

GameFolderLock::GameFolderLock(const std::filesystem::path& base_dir)
    : _path(base_dir / GAME_FOLDER_LOCK_NAME), _lock(std::make_unique<platform::FileLock>(_path)) {
    switch (_lock->state()) {
        case platform::FileLock::State::HELD:
            _previous_run_unclosed = _lock->read_content().rfind(RUNNING_MARK, 0) == 0;
            _lock->replace_content(std::string(RUNNING_MARK) + " " + run_id() + "\n");
            break;
        case platform::FileLock::State::HELD_ELSEWHERE:
            get_logger()->warn("{}: {}", ALREADY_RUNNING_MESSAGE, path_to_utf8(base_dir));
            break;
        case platform::FileLock::State::UNAVAILABLE:
            get_logger()->warn(
                "Could not lock the game folder {} ({}); a second installer would "
                "not be stopped",
                path_to_utf8(base_dir), _lock->error());
            break;
        case platform::FileLock::State::REFUSED:
            get_logger()->error("Not running in {}: {} is {}", path_to_utf8(base_dir),
                                path_to_utf8(_path), _lock->error());
            break;
    }
}

GameFolderLock::~GameFolderLock() {
    if (_lock->state() == platform::FileLock::State::HELD) {
        _lock->replace_content(std::string(CLOSED_MARK) + " " + run_id() + "\n");
    }
}

bool GameFolderLock::refused() const {
    return _lock->state() == platform::FileLock::State::REFUSED;
}

std::string GameFolderLock::refusal_message() const {
    return "Vireth Installer cannot lock this folder: " + path_to_utf8(_path) + " is " +
           _lock->error() + ". Remove it and start the installer again.";
}

bool GameFolderLock::held_elsewhere() const {
    return _lock->state() == platform::FileLock::State::HELD_ELSEWHERE;
}

}  // namespace vireth
