/*
 * Turns the result of the game-files check into the step to offer and the words for it. The choice
 * is read from the result's details text, so the wording made here and the wording looked for must
 * stay the same.
 */
#include "engine/requirements/client_remedy.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/requirements/requirements.h"

namespace vireth {

namespace {

constexpr std::string_view UPDATE_DETAILS_BEGINNING = "Update available (";
constexpr std::uint64_t MEGABYTE = 1024 * 1024;

}  // namespace

// 1048576 bytes give 1 MB and 1048577 give 2. For 0 bytes the division gives 0, which the maximum
// lifts to 1.
std::string update_available_details(std::uint64_t download_bytes) {
    // Rounded up: an update of a few bytes still fetches something, never "0 MB".
    const std::uint64_t megabytes =
        std::max<std::uint64_t>(1, (download_bytes + MEGABYTE - 1) / MEGABYTE);
    return fmt::format("{}{} MB)", UPDATE_DETAILS_BEGINNING, megabytes);
}

ClientRemedy client_remedy(const CheckResult& game_files) {
    if (game_files.status != CheckStatus::MISSING) {
        return ClientRemedy::INSTALL;
    }
    // An update is looked for before damage, so details that name both lead to UPDATE.
    if (game_files.details.starts_with(UPDATE_DETAILS_BEGINNING)) {
        return ClientRemedy::UPDATE;
    }
    if (game_files.details.find(DAMAGED_FILES_ENDING) != std::string::npos) {
        return ClientRemedy::REPAIR;
    }
    return ClientRemedy::INSTALL;
}

RemedyWords remedy_words(ClientRemedy remedy) {
    switch (remedy) {
        case ClientRemedy::REPAIR:
            return {REPAIR_BUTTON_TEXT, "User clicked Repair Game", REPAIR_STATUS_TEXT,
                    "Game repair"};
        case ClientRemedy::UPDATE:
            return {UPDATE_BUTTON_TEXT, "User clicked Update Game", UPDATE_STATUS_TEXT,
                    "Game update"};
        case ClientRemedy::INSTALL:
            break;
    }
    // A first install takes its words from the requirement's own entry, which must therefore have
    // an `install` part.
    const RequirementInstall& install = *requirement_info(Requirement::GAME_FILES).install;
    return {install.button_text, install.request_line, install.status_text, install.failed_step};
}

}  // namespace vireth
