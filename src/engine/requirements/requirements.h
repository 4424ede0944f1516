#pragma once
// The four requirements of the game, each named once: what the checks call it, how its card
// reads, and, for the three the installer can put in place, where its archive comes from and
// goes and what each step of its install says. The checks, the install sequence, the window,
// the developer overrides and the command line all take names and texts from this table.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/runtime/runtime_components.h"

namespace vireth {

// In the order they are checked, shown and installed.
enum class Requirement { ARCHITECTURE, VC_RUNTIME, DIRECTX, GAME_FILES };

inline constexpr std::size_t REQUIREMENT_COUNT = 4;
inline constexpr std::array<Requirement, REQUIREMENT_COUNT> ALL_REQUIREMENTS = {
    Requirement::ARCHITECTURE, Requirement::VC_RUNTIME, Requirement::DIRECTX,
    Requirement::GAME_FILES};

constexpr std::size_t index_of(Requirement requirement) {
    return static_cast<std::size_t>(requirement);
}

// What a requirement's card says under its title. `ok`: nullptr shows the check's details (or
// `ok_without_details` when it gave none). A check that found the requirement missing or could
// not make itself shows `missing` or `error`, except where the check's own details say more:
// `error_shows_details` for a check that could not run (under Wine: what is missing and how to
// get it), `missing_details_markers` for details that say what is missing (either marker in
// them shows them).
struct CardWording {
    const char* ok = nullptr;
    const char* ok_without_details = nullptr;
    const char* missing = nullptr;
    const char* error = nullptr;
    bool error_shows_details = false;
    std::array<const char*, 2> missing_details_markers{};
};

// How a requirement the installer can put in place is installed, and what each step says.
struct RequirementInstall {
    const char* archive_name;  // downloaded into the base directory
    // The folder in the base directory it is unpacked into: the runtime's default folder (its
    // configuration key is the runtime's `folder_key`), or the client's staging folder.
    const char* folder;
    const char* batch_name;           // run after unpacking; nullptr for the client
    const RuntimeComponent* runtime;  // the runtime's own table; nullptr for the client
    // The player's request and the install sequence.
    const char* request_line;    // INFO when the player asks for this requirement alone
    const char* status_text;     // the status line as its step starts
    const char* step_line;       // INFO as its step starts
    const char* failure_prefix;  // ERROR, followed by the step's error
    const char* failed_step;     // names the step on the status line: "VC++ installation"
    const char* button_text;     // the button that installs this requirement alone
    // Status texts of its stages; an empty text leaves the status line as it is.
    const char* download_status;
    const char* extract_status;
};

struct RequirementInfo {
    Requirement requirement;
    // The check's name in the log ("Step complete: vcruntime"), in the developer overrides and
    // in `vireth-engine checks`.
    const char* key;
    const char* card_title;
    const char* card_icon;  // the icon's name among the compiled-in icons
    CardWording card;
    const RequirementInstall* install;  // nullptr: nothing the installer can install
};

const RequirementInfo& requirement_info(Requirement requirement);

// The key's requirement; none for any other text.
std::optional<Requirement> requirement_named(std::string_view key);

// The requirements the installer can put in place, in install order.
const std::array<Requirement, 3>& installable_requirements();

}  // namespace vireth
