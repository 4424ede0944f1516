#pragma once
// Fetching the release the operator signed and judging it, before an install, a repair or an
// update fetches or runs anything: the manifest and its signature beside it, the signature
// checked with the built-in key, the expiry date, and the release number against the highest
// this game folder has seen. Each refusal says which of these failed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/outcome.h"
#include "engine/core/stop_token.h"
#include "engine/release/release_manifest.h"
#include "engine/transfer/download_failure.h"

namespace vireth {

// A manifest is small: a client of a hundred thousand files makes one of about 15 MB.
inline constexpr std::uint64_t LARGEST_RELEASE_MANIFEST = std::uint64_t{64} * 1024 * 1024;

struct ReleaseQuestion {
    std::string manifest_url;  // release.json's address; its signature is at the same + ".sig"
    // Further addresses of release.json (its signature beside each), tried as an archive's
    // mirrors are: the manifest is signed, so whichever host serves it is held to the key.
    std::vector<std::string> mirror_urls;
    // The game folder: the two files are stored there under the installer's own names while
    // they are read, and removed afterwards.
    std::filesystem::path base_dir;
    std::uint64_t highest_seen = 0;  // the installed client's record's release; 0: none
    int attempts = 1;
    int timeout_seconds = 30;
    StopToken stop;
    std::function<void(const std::string& status_text)> status;
};

struct SignedRelease {
    Outcome outcome;
    std::optional<ReleaseManifest> manifest;  // set on success
};

// Where the manifest is: `configured` (release_manifest_url) when set, else release.json in the
// folder of the client archive's address.
std::string release_manifest_address(std::string_view configured, std::string_view client_url);

// Judges a fetched manifest and signature with `public_key_pem`; `today` is YYYY-MM-DD (UTC).
// Never throws.
SignedRelease judge_release(std::string_view manifest_text, std::string_view signature,
                            std::string_view public_key_pem, std::uint64_t highest_seen,
                            std::string_view today);

// Fetches and judges the manifest the question names. Never throws.
SignedRelease fetch_signed_release(const ReleaseQuestion& question,
                                   std::string_view public_key_pem);

// The message of an archive whose bytes are not the ones the manifest names, from the failed
// download that tested them against its digest; empty when the download failed otherwise.
// "directx.zip does not match the release manifest: SHA-256 expected ..., got ...".
std::string release_mismatch_message(std::string_view archive_name, const DownloadOutcome& fetched);

}  // namespace vireth
