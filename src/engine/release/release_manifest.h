#pragma once
// The release manifest: what the game's operator signed for one release. It names every archive
// the installer may fetch (its file name, length and SHA-256) and, for the client archive, every
// file it unpacks to with that file's SHA-256, so that an installer built with the operator's
// key places nothing the operator did not publish. The release number only grows: a manifest
// with a lower number than one the game folder has seen is an old release replayed.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vireth {

inline constexpr const char* RELEASE_MANIFEST_NAME = "release.json";
inline constexpr const char* RELEASE_SIGNATURE_SUFFIX = ".sig";
inline constexpr int RELEASE_MANIFEST_VERSION = 1;

struct ReleaseFile {
    std::string path;  // as the client archive's entry unpacks to, components separated by '/'
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits

    bool operator==(const ReleaseFile&) const = default;
};

struct ReleaseArchive {
    std::string name;  // the archive's file name, as the installer stores it ("directx.zip")
    std::uint64_t size = 0;
    std::string sha256;
    std::vector<ReleaseFile> files;  // the client archive's; empty for the others

    bool operator==(const ReleaseArchive&) const = default;
};

struct ReleaseManifest {
    std::uint64_t release = 0;
    std::string expires;  // "2027-04-03": valid until that day begins (UTC)
    std::vector<ReleaseArchive> archives;

    // The archive of that file name; nullptr when the release names none.
    const ReleaseArchive* archive(std::string_view name) const;

    bool operator==(const ReleaseManifest&) const = default;
};

// A manifest text that is not one this installer can trust, with what is wrong with it.
class ManifestRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a manifest strictly: the version it names must be this installer's, every member must
// be one it knows and of its type, the date a real one, digests 64 hexadecimal digits (taken in
// lower case), file paths those the archive's entries are cleaned to (zip_entry_path.h), no
// archive or file named twice. Throws ManifestRefused.
ReleaseManifest parse_release_manifest(std::string_view text);

// The manifest as the operator's tool writes it: one file to a line, so that two releases
// compare line by line. parse_release_manifest gives it back unchanged.
std::string release_manifest_text(const ReleaseManifest& manifest);

// Whether `date` is a real day written as YYYY-MM-DD.
bool is_manifest_date(std::string_view date);

// Today's date (UTC) as YYYY-MM-DD, and the date `days` later.
std::string utc_date_today(int days_later = 0);

}  // namespace vireth
