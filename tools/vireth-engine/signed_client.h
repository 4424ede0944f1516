#pragma once
// install-client and repair in a build with the operator's key: the client at the command's URL
// is taken only from the release signed for it (its manifest beside the URL), as the window
// takes it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/outcome.h"
#include "engine/release/release_manifest.h"

namespace vireth::tool {

struct SignedClient {
    Outcome outcome = Outcome::ok();
    std::optional<ReleaseManifest> release;  // set in a build with the key, on success
    std::string sha256;                      // the digest to hold the archive to
};

// Without a key: `sha256` as given. With one: the judged release and its client digest, or the
// failure (a --sha256 that disagrees with the release included).
SignedClient signed_client(const std::string& url, const std::vector<std::string>& mirrors,
                           const std::string& sha256, const std::filesystem::path& base_dir,
                           int attempts);

}  // namespace vireth::tool
