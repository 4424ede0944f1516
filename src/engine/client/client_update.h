#pragma once
// Keeping the installed client current. At start-up, a short question to the server tells
// whether the archive at the client's address is still the one the record names; an update
// then fetches the new archive's central directory and only the entries that are new or whose
// size or CRC-32 differ from the record's, removes the files the new client no longer has (only
// files of the old record, never the player's), and puts the new record in place last, all in
// one journalled move (client_patch.h): a crash at any moment leaves the old client, or a move
// the next start completes, never a mix.
//
// With a configured digest, an update by ranges cannot check the whole archive's SHA-256 (it
// never holds the whole archive): it checks every fetched entry's CRC-32 instead. A server
// without ranges sends the whole archive, which is checked against the digest.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/client/client_change.h"
#include "engine/core/outcome.h"
#include "engine/core/stop_token.h"

namespace vireth {

enum class UpdateAnswer {
    AVAILABLE,  // the server offers another client than the installed one
    NONE,       // the installed client is the offered one, or there is no record to compare
    NO_ANSWER,  // no answer in time (offline): play with what is installed
};

struct UpdateCheck {
    UpdateAnswer answer = UpdateAnswer::NO_ANSWER;
    // For AVAILABLE: about how many bytes the update fetches ("Update available (123 MB)"):
    // the new and changed entries when the server takes ranges, else the whole archive.
    std::uint64_t download_bytes = 0;
    // For NO_ANSWER: why, in a few words for the log ("the server gave no answer within 30 s");
    // empty after a stop, which is no failure.
    std::string reason = {};
};

// The window shows its results without waiting for the answer, and offers the update whenever
// it comes: a server a second or two away (a slow link, a busy release day) still answers in
// time, and only one that is gone is given up on.
inline constexpr std::chrono::milliseconds DEFAULT_UPDATE_CHECK_LIMIT{30000};

// Asks the server about the archive at `url` and compares it with the record in `base_dir`.
// Returns within about `limit` whatever the network does: a server that does not answer in
// time is NO_ANSWER. Without a record (a client placed by hand) NONE. `expected_sha256` is the
// configured digest: when it differs from the record's, the client has changed. A stop ends
// the question at once (NO_ANSWER). `mirrors` are further addresses of the archive, each asked
// in turn when the one before it fails, within the same limit. Never throws.
UpdateCheck check_for_update(const std::string& url, const std::filesystem::path& base_dir,
                             std::string_view expected_sha256 = {},
                             std::chrono::milliseconds limit = DEFAULT_UPDATE_CHECK_LIMIT,
                             StopToken stop = {}, const std::vector<std::string>& mirrors = {});

// Updates the client installed in `base_dir` to the archive at `url`, as described above; a
// client already current is left as it is (success, nothing fetched but the question), and
// files of it that are missing or damaged by the quick check are fetched too. Fails without a
// record (install instead), when the new client has no main.exe, and when fetching, unpacking
// or moving fails, with the old client in place and `reason` set for the player. Never throws.
Outcome update_client(const std::string& url, const std::filesystem::path& base_dir,
                      const ClientWorkReport& report = {}, const ClientRepairOptions& options = {},
                      StopToken stop = {});

// Repairs the client installed in `base_dir` from the archive at `url`: the same change as
// update_client, judged by reading every recorded file for its CRC-32 (the full check), so that
// the files found missing or damaged are fetched again, and with them whatever the server's
// client has changed since (a repair leaves the client whole and current, as the window's
// "Repair Game" does). Its messages say "Repair failed". Never throws.
Outcome repair_client(const std::string& url, const std::filesystem::path& base_dir,
                      const ClientWorkReport& report = {}, const ClientRepairOptions& options = {},
                      StopToken stop = {});

}  // namespace vireth
