#pragma once
// Repairs the installed client: the full check (client_verify.h) names the recorded files that
// are missing or damaged, and only those are fetched again. The archive's central directory is
// read from its tail with a range request, then only the bytes of the entries needed, which are
// unpacked and checked against their CRC-32 (remote_archive.h). A server that takes no ranges,
// or an archive that changed since the install, is fetched whole, and still only the damaged
// files are replaced. The files go in place all together or not at all, even across a crash
// (client_patch.h); the player's own files are never touched.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/client_verify.h"
#include "engine/downloader.h"
#include "engine/outcome.h"
#include "engine/stop_token.h"

namespace vireth {

enum class ClientStage {
    VERIFYING,  // reading the installed files (verify_progress)
    FETCHING,   // fetching the archive's directory and entries, or the whole archive (progress)
    UNPACKING,  // unpacking the fetched entries into the staging folder (progress: files)
    PLACING,    // moving them into the game folder
};

// What a repair or an update tells the window as it goes.
struct ClientWorkReport {
    // A stage begins, with the status text it shows; called before the stage's first progress.
    std::function<void(ClientStage stage, const std::string& status_text)> stage_begins;
    // Bytes fetched of the bytes to fetch while FETCHING; files unpacked of the files to
    // unpack while UNPACKING.
    ProgressCallback progress;
    // Files and bytes read while VERIFYING.
    VerifyProgressCallback verify_progress;
    // A status text that is no stage of its own (the wait before a download tries again); an
    // empty text once the wait is over.
    std::function<void(const std::string& status_text)> status;
};

struct ClientRepairOptions {
    int attempts = 1;  // tries in all for a fault of the connection that may pass
    // When it differs from the record's digest, the archive has changed: it is fetched whole
    // and checked against this digest.
    std::string expected_sha256;
    // For an update: judge the installed files by reading each for its CRC-32 (the full check)
    // rather than by their sizes, so that a file damaged in place is fetched again too. What
    // the installer's "Repair Game" asks for.
    bool read_every_file = false;
};

// Repairs the client installed in `base_dir` from the archive at `url`. Success when every
// recorded file is whole afterwards (nothing fetched when it already was). Fails, with the
// game folder as it was and `reason` set for the player, without a record, when the archive
// no longer holds a damaged file as the record knows it (the server offers another client:
// update instead), when a non-empty folder stands where a file belongs, and when fetching or
// unpacking fails. Never throws.
Outcome repair_client(const std::string& url, const std::filesystem::path& base_dir,
                      const ClientWorkReport& report = {}, const ClientRepairOptions& options = {},
                      StopToken stop = {});

}  // namespace vireth
