#pragma once
// Archives taken from a folder instead of a server: a share an administrator filled once for a
// room of computers, or a player's own copy. They take the same road as a download's body (a
// temporary beside the destination, the digest test, one rename), so that what follows cannot
// tell where an archive came from.

#include <filesystem>

#include "engine/transfer/download_failure.h"

namespace vireth {

struct DownloadRequest;

// Copies `source` to the request's destination as download() stores a body: through
// partial_download_path(destination), the digest asked for tested before the rename, progress
// told in chunks and the stop looked at between them. A part that an earlier download kept goes,
// with its record. Never throws.
DownloadOutcome copy_local_archive(const std::filesystem::path& source,
                                   const DownloadRequest& request);

}  // namespace vireth
