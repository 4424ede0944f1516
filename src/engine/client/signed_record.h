#pragma once
// The installed client's record joined with the operator's signed release: each recorded file
// takes the SHA-256 the release names for it, and a client archive whose files are not exactly
// the release's is refused, since its bytes then are not the ones the operator signed.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/client/client_record.h"
#include "engine/release/release_manifest.h"

namespace vireth {

// A client archive that does not hold the files its release names.
class ReleaseMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The release's SHA-256 of every file of `files` (the client archive's, as files_of_archive
// cleans them), by path. Throws ReleaseMismatch ("virethclient.zip does not match the
// release manifest: ...") for a file the release does not name or names with another size, and
// for a file the release names that the archive lacks.
std::unordered_map<std::string, std::string> release_digests(const std::vector<RecordedFile>& files,
                                                             const ReleaseArchive& release_archive);

// The SHA-256 of the file at `path`, in lower case. Throws std::filesystem::filesystem_error
// when it cannot be read.
std::string file_sha256(const std::filesystem::path& path);

}  // namespace vireth
