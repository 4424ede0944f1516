#pragma once
// An install, a repair or an update in a build with the operator's key begins here: the signed
// release is fetched and judged, and the archive to fetch is held to the digest it names, so
// that nothing runs or moves unless it is what the operator published.

#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/installer_settings.h"
#include "engine/core/outcome.h"
#include "engine/core/stop_token.h"
#include "engine/release/signed_release.h"

namespace vireth {

// Whether this build holds the operator's key, and so installs only signed releases.
bool releases_are_signed();

// The signed release for the game folder `base_dir`: the manifest at the client source's
// address for it (beside the client archive unless release_manifest_url names another), its
// signature checked with the built-in key, not expired and not older than the release the
// installed client's record names. `attempts` 0: the client source's. Never throws.
SignedRelease fetch_release_for(const ClientSource& client, const std::filesystem::path& base_dir,
                                const StopToken& stop,
                                const std::function<void(const std::string&)>& status = {},
                                int timeout_seconds = 30, int attempts = 0);

// Holds `source` to the release's size and digest for `archive_name`. Fails for an archive the
// release does not name, and for a configured digest (`digest_key`) that disagrees with the
// release's, naming the key. A configured digest that is no digest is left for the install to
// report, as without a key.
Outcome pin_to_release(ArchiveSource& source, const ReleaseManifest& manifest,
                       const char* archive_name, const char* digest_key);

}  // namespace vireth
