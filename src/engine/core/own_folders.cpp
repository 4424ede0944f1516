#include "engine/core/own_folders.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const fs::path& path, const char* what, std::errc reason) {
    throw fs::filesystem_error(what, path, std::make_error_code(reason));
}

void remove_planted_link(const fs::path& path) {
    std::error_code error;
    if (!platform::remove_link(path, error)) {
        throw fs::filesystem_error("cannot remove the link", path, error);
    }
    get_logger()->warn("Removed a link at {}: the installer's own folders are never followed",
                       path_to_utf8(path));
}

}  // namespace

bool is_folder_itself(const fs::path& path) {
    std::error_code error;
    return !platform::is_link_or_junction(path) &&
           fs::is_directory(fs::symlink_status(path, error));
}

bool anything_at(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

void prepare_own_folder(const fs::path& folder) {
    if (platform::is_link_or_junction(folder)) {
        remove_planted_link(folder);
    } else if (is_folder_itself(folder)) {
        if (!remove_folder_tree(folder)) {
            refuse(folder, "cannot empty the folder", std::errc::directory_not_empty);
        }
    } else if (anything_at(folder)) {
        refuse(folder, "a file stands where the installer needs its folder",
               std::errc::not_a_directory);
    }
    create_own_subfolder(folder);
}

void create_own_subfolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directory(folder, error);
    if (error && error != std::errc::file_exists) {
        throw fs::filesystem_error("cannot create the folder", folder, error);
    }
    if (!is_folder_itself(folder)) {
        refuse(folder, "not a folder of the installer's own", std::errc::not_a_directory);
    }
}

namespace {

// Windows refuses to remove a folder that a process which has only just ended still has as its
// working directory (a runtime's cmd, a moment after it ended): an emptied folder is tried
// again for up to a second.
void remove_emptied_folder(const fs::path& folder) {
    constexpr int TRIES = 20;
    for (int attempt = 1; attempt <= TRIES; ++attempt) {
        std::error_code error;
        if (fs::remove(folder, error) || !anything_at(folder)) {
            return;
        }
        std::error_code unreadable;
        if (attempt == TRIES || !fs::is_empty(folder, unreadable) || unreadable) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

bool remove_folder_tree(const fs::path& folder) {
    if (platform::is_link_or_junction(folder)) {
        std::error_code ignored;
        platform::remove_link(folder, ignored);
        return !anything_at(folder);
    }
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path child = entry->path();
        if (is_folder_itself(child)) {
            remove_folder_tree(child);
        } else if (platform::is_link_or_junction(child)) {
            std::error_code ignored;
            platform::remove_link(child, ignored);
        } else {
            std::error_code ignored;
            fs::remove(child, ignored);
        }
    }
    remove_emptied_folder(folder);
    return !anything_at(folder);
}

}  // namespace vireth
