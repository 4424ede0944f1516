#pragma once
// What the game-files check asks of the installer beside its status: a first install, the
// repair of recorded files that are missing or damaged, or the update the server offers. The
// check says which in its details, and the window names the game's button and step by it.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/requirements/system_checks.h"

namespace vireth {

enum class ClientRemedy { INSTALL, REPAIR, UPDATE };

inline constexpr const char* REPAIR_BUTTON_TEXT = "Repair Game";
inline constexpr const char* UPDATE_BUTTON_TEXT = "Update Game";
inline constexpr const char* REPAIR_STATUS_TEXT = "Repairing game files...";
inline constexpr const char* UPDATE_STATUS_TEXT = "Updating game client...";
inline constexpr const char* VERIFY_FAILED_STEP = "Game file check";
// The game card's pill while a new client waits.
inline constexpr const char* UPDATE_PILL_TEXT = "UPDATE";
// The full check on the player's request, which reads every recorded file.
inline constexpr const char* VERIFY_BUTTON_TEXT = "Verify Game Files";
inline constexpr const char* VERIFY_STATUS_TEXT = "Checking game files...";

// "Update available (123 MB)": the bytes the update fetches, in whole MB rounded up.
std::string update_available_details(std::uint64_t download_bytes);

// The remedy a game-files result asks for; INSTALL for any result that names neither damage
// nor an update (a missing client, and every result that asks for nothing).
ClientRemedy client_remedy(const CheckResult& game_files);

// The words of the game's step for `remedy`: its button, the log's line for the click, the
// status line as it starts, and the step's name when it fails ("Game repair failed: ...").
struct RemedyWords {
    const char* button;
    const char* request_line;
    const char* status;
    const char* failed_step;
};
RemedyWords remedy_words(ClientRemedy remedy);

}  // namespace vireth
