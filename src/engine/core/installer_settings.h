#pragma once
// The configuration as the installer uses it: config.json's map (config_loader.h) read once into
// typed values, each with the rule that reads it (texts fall back to their default when of
// another type, flags follow the flag reading rule, digests are checked), so that no code past
// this point looks a setting up by its key.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/config_loader.h"

namespace vireth {

// Where one archive comes from.
struct ArchiveSource {
    std::string url;
    // Further https addresses of the same archive (`*_mirrors`), tried in turn when a try fails
    // at one; `url` stays first and names the archive in records.
    std::vector<std::string> mirrors;
    std::string expected_sha256;  // 64 lower-case hexadecimal digits; empty: not verified
    // Set, naming the key, when a digest is configured but is not one: whatever relies on it
    // must fail rather than go on unchecked.
    std::string digest_error;
    int attempts = 1;     // tries in all for a download whose fault may pass
    int connections = 1;  // at once, for a large download from a server that takes ranges
    // Set: the archive is taken from this file rather than fetched (a `file:` address, or the
    // source folder's copy); `url` still names it in the installed client's record.
    std::filesystem::path local_file;
    // Set once `expected_sha256` is the signed release's (signed_sources.h): an archive without
    // it is then named as not matching the release manifest.
    bool pinned_by_release = false;
};

// The game client's archive, for the window as for `vireth-engine install-client`.
struct ClientSource : ArchiveSource {
    // Where the signed release manifest is, for a build with the operator's key; empty: in the
    // client archive's folder.
    std::string release_manifest_url;
};

// A runtime's archive and the folder of the base directory it is unpacked into (as configured:
// whether it is a plain name is the runtime's business).
struct RuntimeSource : ArchiveSource {
    std::string folder_name;
};

struct InstallerSettings {
    bool require_admin = true;
    bool enable_screen_dim = true;
    bool enable_test_overrides = false;
    ClientSource client;
    RuntimeSource vcredist;
    RuntimeSource directx;
    std::string required_arch;
    std::vector<std::string> directx_dlls;
    // As configured; empty when none is, and then no password is accepted.
    std::string developer_password_sha256;
    int download_attempts = 1;
    // How many connections a large download takes at once; 1: one, as before.
    int download_connections = 1;
    // A folder (or network share) holding the archives by their file names, taken from there
    // instead of the server when present; empty: none. Relative to the game folder.
    std::filesystem::path source_folder;
    // Bytes a second all downloads of the run may take together; 0: no limit.
    std::int64_t download_rate_limit = 0;
    // One line per key whose value has the wrong type for it (config_type_warnings), for the
    // log's start.
    std::vector<std::string> warnings;
};

// The settings `config` gives. Never throws.
InstallerSettings read_settings(const ConfigMap& config);

}  // namespace vireth
