#pragma once
// The start's question to the server: is the installed client still the one it offers? The
// answer turns a whole client's game-files result into MISSING "Update available (123 MB)" when
// a new client waits; no answer in time leaves the result as it is, and the player plays
// offline.

#include <chrono>
#include <filesystem>

#include "engine/client/client_update.h"
#include "engine/core/installer_settings.h"
#include "engine/requirements/system_checks.h"

namespace vireth {

// Asks the server at the client's address about the client recorded in `base_dir`,
// within about `limit` (a stop ends it at once, NO_ANSWER). NONE without a record (nothing is
// asked) and when the configured digest cannot be used (the install reports that). In a build
// with the operator's key, only the signed release manifest is asked for: AVAILABLE when its
// release is above the record's and names another client archive than the installed one, with
// the size of the files whose digests differ from the record's; NO_ANSWER when it cannot be had
// or is refused (unsigned, expired, older). Never throws.
UpdateCheck ask_for_update(const ClientSource& source, const std::filesystem::path& base_dir,
                           std::chrono::milliseconds limit = DEFAULT_UPDATE_CHECK_LIMIT,
                           StopToken stop = {});

// The game-files result with the server's answer: a client found whole that the server offers a
// new version of is MISSING "Update available (123 MB)"; any other result or answer is kept.
CheckResult with_update_answer(CheckResult game_files, const UpdateCheck& update);

}  // namespace vireth
