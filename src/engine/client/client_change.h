#pragma once
// What a change of the installed client (an update or a repair, client_update.h) takes and
// tells as it goes: its stages, its progress reports and its options.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/client/client_verify.h"
#include "engine/core/outcome.h"
#include "engine/core/stop_token.h"
#include "engine/release/release_manifest.h"
#include "engine/transfer/downloader.h"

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
    // Further addresses of the client archive, tried in turn when a try fails at one.
    std::vector<std::string> mirrors;
    // At once, for the archive when it is fetched whole (DownloadRequest::connections).
    int connections = 1;
    // When it differs from the record's digest, the archive has changed: it is fetched whole
    // and checked against this digest.
    std::string expected_sha256;
    // For an update: judge the installed files by reading each for its CRC-32 (the full check)
    // rather than by their sizes, so that a file damaged in place is fetched again too. What
    // the installer's "Repair Game" asks for.
    bool read_every_file = false;
    // Set: the new client is this signed release's (its archive's digest in expected_sha256).
    // Every fetched file must have the release's SHA-256 before it is placed, an offered archive
    // of another length is refused, and the new record keeps the digests and the release number.
    const ReleaseManifest* release = nullptr;
};

}  // namespace vireth
