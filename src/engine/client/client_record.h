#pragma once
// The record of the installed client, kept in the game folder: every file the client's
// installation placed (its path, size and CRC-32, as checked when it was unpacked) and the
// archive it came from. Checking, repairing and updating the client look at the files it names
// and at nothing else: every other file in the game folder is the player's (screenshots,
// settings, mods) and is never touched.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vireth {

inline constexpr const char* CLIENT_RECORD_NAME = "virethclient.record";

// Which archive a client came from: enough to tell whether the server now offers another.
struct ArchiveIdentity {
    std::string url;
    std::string validator;  // the server's strong ETag, else its Last-Modified date; or empty
    std::uint64_t length = 0;
    std::string sha256;  // the configured digest in lower case; empty when none was configured

    bool operator==(const ArchiveIdentity&) const = default;
};

struct RecordedFile {
    std::string path;  // below the game folder, UTF-8, components separated by '/'
    std::uint64_t size = 0;
    std::uint32_t crc = 0;

    bool operator==(const RecordedFile&) const = default;
};

struct ClientRecord {
    ArchiveIdentity archive;
    std::vector<RecordedFile> files;
    // Each file's SHA-256 as the operator's signed release names it (lower case), by its path;
    // empty for a client installed without a release manifest, which is checked by its CRC-32
    // alone.
    std::unordered_map<std::string, std::string> file_sha256;
    // The highest signed release this game folder has installed from (release_manifest.h); an
    // older one offered later is a replay and is refused. 0 without signed releases.
    std::uint64_t release = 0;
};

// Where the record lies in the game folder.
std::filesystem::path client_record_path(const std::filesystem::path& base_dir);

// The record in `base_dir`; nothing when there is none (a client placed by hand, or one installed
// before records were kept). Throws std::runtime_error for a record that cannot be used: one that
// cannot be read, is not this installer's, or names a path that is not plain (see
// is_plain_record_path), since users may write the game folder and a path such as "../x" would
// carry a repair's write, or an update's removal, out of it.
std::optional<ClientRecord> read_client_record(const std::filesystem::path& base_dir);

// Whether `base_dir` holds a client installed with a usable record, which a repair or an update
// can work from; a record that cannot be used counts as none (a full install replaces it along
// with the files). Never throws.
bool has_recorded_client(const std::filesystem::path& base_dir);

// Writes the record as a new file at `path` (which must not exist yet) and closes it; the caller
// renames it into place, so that a record is always whole or absent. Throws
// std::filesystem::filesystem_error when it cannot be written.
void write_client_record(const std::filesystem::path& path, const ClientRecord& record);

// A path below the game folder made of plain components: none empty, "." or "..", none holding a
// backslash, a colon or a control character, valid UTF-8, and none of the installer's own names
// at the top (the record itself, the client's staging folder).
bool is_plain_record_path(std::string_view path);

// Whether two identities name the same archive: the same address and length, and the same
// version and digest where both know one. Without a validator from the server, two versions of
// equal length look alike here; the comparison of their directories tells them apart.
bool same_archive(const ArchiveIdentity& installed, const ArchiveIdentity& offered);

}  // namespace vireth
