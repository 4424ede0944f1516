#pragma once
// The names the game client's installation gives its files in the base directory.

namespace vireth {

inline constexpr const char* CLIENT_ARCHIVE_NAME = "virethclient.zip";
inline constexpr const char* GAME_EXECUTABLE_NAME = "main.exe";

// The client archive is unpacked here first and moved into the game folder only when every
// entry arrived intact. A leftover (after a crash) is one of cleanup's targets.
inline constexpr const char* CLIENT_STAGING_FOLDER_NAME = "virethclient.staging";

// Below the staging folder: the unpacked client, and the game's files it replaces, kept until
// the move has succeeded. Two levels further down, because the game search accepts main.exe
// at most two folders below the base directory and must never take a half-installed client
// (or the replaced one) for the game.
inline constexpr const char* CLIENT_INCOMING_FOLDER = "incoming/client";
inline constexpr const char* CLIENT_REPLACED_FOLDER = "replaced/client";

// Directly in the staging folder: the journal of the move into the game folder, which lets the
// next start finish or undo a move that a crash interrupted.
inline constexpr const char* CLIENT_PLACEMENT_JOURNAL = "placement.journal";

}  // namespace vireth
