#pragma once
// Changing some files of the installed client, all together or not at all: new contents of
// recorded files (a repair's, an update's) are unpacked into the staging folder first, then
// moved into the game folder with every rename journalled (journalled_moves.h), the files they
// replace and the files an update drops set aside in the staging folder, so that a crash at any
// moment leaves the next start a move to undo, or one to keep. Only the paths named here are
// touched: the player's own files in the game folder never are.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/stop_token.h"
#include "engine/zip/zip_directory.h"
#include "platform/platform.h"

namespace vireth {

// The staging folder's parts that a repair and an update use (client_files.h).
struct ClientStagingPaths {
    std::filesystem::path staging;
    std::filesystem::path incoming;  // the new files, under their recorded paths
    std::filesystem::path replaced;  // what they replace, until the move is done
    std::filesystem::path journal;
    std::filesystem::path pieces;  // the entries fetched by ranges
};

ClientStagingPaths client_staging_paths(const std::filesystem::path& base_dir);

// Makes the staging folder anew, after finishing or undoing a move that a crash interrupted.
// Throws std::runtime_error when that move can be neither, std::filesystem::filesystem_error
// when the folder cannot be made.
void prepare_client_staging(const ClientStagingPaths& paths, const std::filesystem::path& base_dir);

// Removes the staging folder unless it holds what undoing an interrupted move needs. Never
// throws.
void remove_client_staging(const ClientStagingPaths& paths, const std::filesystem::path& base_dir);

// The recorded path among `paths` where a folder holding anything stands in the game folder,
// if any: the player's, which the client never takes away; empty when there is none.
std::string blocked_place(const std::filesystem::path& base_dir,
                          const std::vector<std::string>& paths);

struct ClientPatch {
    // Recorded paths whose new content waits below the incoming folder.
    std::vector<std::string> placed;
    // Recorded paths to take out of the game folder (files the new client no longer has).
    std::vector<std::string> removed;
    // The incoming folder holds a new record (CLIENT_RECORD_NAME), to be put in place last.
    bool new_record = false;
};

// Unpacks `entry` of `archive` into a new file at `destination`, creating its folders; the
// stream checks its size and CRC-32 on the way (ExtractionFailure when they differ). A stop
// is honoured between blocks (false, and the part written stays for the staging folder's
// removal).
bool unpack_entry_to(platform::ReadOnlyFile& archive, const ZipEntry& entry,
                     const std::filesystem::path& destination, const StopToken& stop);

// Puts the patch in place in `base_dir`: `incoming` holds the new files under their recorded
// paths; what they replace and what is removed goes below `replaced`. A folder standing where
// a file belongs is taken away only when it is empty; a non-empty one, or a file or link on the
// way to a recorded path, fails the patch before anything is moved. Any failure undoes every
// move made and is thrown as std::filesystem::filesystem_error.
void apply_client_patch(const std::filesystem::path& base_dir,
                        const std::filesystem::path& incoming,
                        const std::filesystem::path& replaced,
                        const std::filesystem::path& journal_path, const ClientPatch& patch);

}  // namespace vireth
