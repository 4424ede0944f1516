#pragma once
// What the operator's tool writes into a release manifest for each archive it publishes: the
// archive's size and SHA-256 and, for the client archive, every file it unpacks to (under the
// path the installer gives it) with the SHA-256 of its unpacked bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/release/release_manifest.h"

namespace vireth {

// The archive at `path`, named by its file name; the client archive (CLIENT_ARCHIVE_NAME) with
// its files. Throws std::filesystem::filesystem_error for a file that cannot be read,
// ExtractionFailure for a client archive that is no consistent ZIP archive.
ReleaseArchive describe_archive(const std::filesystem::path& path);

// The manifest of release `release`, valid until `expires`, for the archives at `paths`.
ReleaseManifest describe_release(const std::vector<std::filesystem::path>& paths,
                                 std::uint64_t release, const std::string& expires);

}  // namespace vireth
