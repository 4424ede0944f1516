/*
 * Reads, writes and searches a JSON list of archives and their files, each with a size and a
 * SHA-256, and provides the date helpers for its expiry. parse_release_manifest checks the kind
 * and version first, then the exact members, and hands each archive to read_archive, which hands
 * each listed file to read_file. A failed check ends in refuse, which throws, so the caller never
 * receives a half-checked manifest. The expiry is checked here only for its form; comparing it
 * with today is left to the caller. release_manifest_text writes the same structure back as text.
 */
#include "engine/release/release_manifest.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/zip/zip_entry_path.h"

namespace vireth {

namespace {

using nlohmann::json;

constexpr const char* MANIFEST_KIND = "vireth release";

// Never returns, so the checks below can use a value straight after their refuse without an else.
[[noreturn]] void refuse(const std::string& why) {
    throw ManifestRefused("release manifest: " + why);
}

// Signed members only: a member the installer does not know would be one it skips unread, and
// what the operator signed would then be more than what the installer checked.
void require_members(const json& object, std::initializer_list<const char*> known,
                     const std::string& where) {
    if (!object.is_object()) {
        refuse(where + " is not an object");
    }
    for (const auto& [name, value] : object.items()) {
        if (std::none_of(known.begin(), known.end(),
                         [&name](const char* member) { return name == member; })) {
            refuse(where + " has a member this installer does not know: \"" + name + "\"");
        }
    }
    // With the loop above this makes the set of members exact. The at() calls in the readers rely
    // on it: each object passes through here before its members are read.
    for (const char* member : known) {
        if (!object.contains(member)) {
            refuse(where + " has no \"" + member + "\"");
        }
    }
}

std::string text_member(const json& object, const char* name, const std::string& where) {
    const json& value = object.at(name);
    if (!value.is_string()) {
        refuse(where + "'s \"" + name + "\" is not text");
    }
    return value.get<std::string>();
}

std::uint64_t size_member(const json& object, const char* name, const std::string& where) {
    const json& value = object.at(name);
    // A negative number parses as a signed integer, a fraction as a float: neither is a size.
    if (!value.is_number_unsigned()) {
        refuse(where + "'s \"" + name + "\" is not a whole number of at least 0");
    }
    return value.get<std::uint64_t>();
}

std::string digest_member(const json& object, const std::string& where) {
    std::string digest = text_member(object, "sha256", where);
    const bool hexadecimal =
        digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
    if (!hexadecimal) {
        refuse(where + "'s \"sha256\" is not 64 hexadecimal digits");
    }
    // Lower case gives each digest one spelling, so digests can be compared as plain text.
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c; });
    return digest;
}

// The path an entry of the archive is unpacked to is the cleaned name; a manifest path is that
// cleaned form already, or it would name a place no entry lands on (or one outside the folder).
bool is_clean_path(const std::string& path) {
    const ZipEntryPath cleaned = clean_entry_path(path);
    // A name that the cleaner refuses, that means a folder or that cleans to nothing cannot stand
    // for a file.
    if (!cleaned.refusal.empty() || cleaned.is_folder || cleaned.relative.empty()) {
        return false;
    }
    // The generic form has forward slashes and the u8 form is UTF-8, so the comparison with the
    // manifest's text does not depend on the system's separator or code page.
    const std::u8string generic = cleaned.relative.generic_u8string();
    return std::string(generic.begin(), generic.end()) == path;
}

// An archive is named by a plain file name: the installer stores it under that name.
bool is_archive_name(const std::string& name) {
    return is_clean_path(name) && name.find('/') == std::string::npos;
}

// Folds A to Z only and leaves other bytes alone, including those of UTF-8 sequences: "Data/A.PAK"
// becomes "data/a.pak". The result serves for finding duplicates; the manifest keeps the path as
// written.
std::string folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return text;
}

ReleaseFile read_file(const json& value, const std::string& archive_name) {
    const std::string where = "a file of " + archive_name;
    require_members(value, {"path", "size", "sha256"}, where);
    ReleaseFile file;
    file.path = text_member(value, "path", where);
    if (!is_clean_path(file.path)) {
        refuse(where + " has a path that is not a plain one below the game folder: \"" + file.path +
               "\"");
    }
    // The path is read and checked first so that the messages from here on can name the file.
    file.size = size_member(value, "size", where + " " + file.path);
    file.sha256 = digest_member(value, where + " " + file.path);
    return file;
}

ReleaseArchive read_archive(const json& value) {
    if (!value.is_object()) {
        refuse("an archive is not an object");
    }
    // "files" may be left out, but require_members wants an exact set, so each case passes its own
    // list. Without the member, the archive's file list stays empty.
    const bool has_files = value.contains("files");
    if (has_files) {
        require_members(value, {"name", "size", "sha256", "files"}, "an archive");
    } else {
        require_members(value, {"name", "size", "sha256"}, "an archive");
    }
    ReleaseArchive archive;
    archive.name = text_member(value, "name", "an archive");
    if (!is_archive_name(archive.name)) {
        refuse("an archive's name is not a plain file name: \"" + archive.name + "\"");
    }
    archive.size = size_member(value, "size", archive.name);
    archive.sha256 = digest_member(value, archive.name);
    if (has_files) {
        const json& files = value.at("files");
        if (!files.is_array()) {
            refuse(archive.name + "'s \"files\" is not a list");
        }
        // Windows compares names without regard to letter case: two such paths are one file.
        std::set<std::string> seen;
        // The set is new for each archive, so a path may appear in two different archives but not
        // twice in one.
        for (const json& file : files) {
            archive.files.push_back(read_file(file, archive.name));
            if (!seen.insert(folded(archive.files.back().path)).second) {
                refuse(archive.name + " names the file " + archive.files.back().path + " twice");
            }
        }
    }
    return archive;
}

// Gives -1 at the first character that is not a digit, signs and spaces included. The callers pass
// two or four characters, which keeps the value well within an int.
int digits(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

const ReleaseArchive* ReleaseManifest::archive(std::string_view name) const {
    // The pointer leads into the archives vector, so it holds only while that vector is neither
    // changed nor destroyed. The match is case-sensitive, unlike the parser's search for
    // duplicates.
    const auto found = std::find_if(archives.begin(), archives.end(),
                                    [name](const ReleaseArchive& a) { return a.name == name; });
    return found == archives.end() ? nullptr : &*found;
}

bool is_manifest_date(std::string_view date) {
    // Fixed positions force leading zeros, and with them the order of two dates as text is their
    // order in time.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
        return false;
    }
    const int year = digits(date.substr(0, 4));
    const int month = digits(date.substr(5, 2));
    const int day = digits(date.substr(8, 2));
    if (year < 0 || month < 0 || day < 0) {
        return false;
    }
    // ok() knows the lengths of months and leap years: 2024-02-29 passes, while 2023-02-29 and a
    // month 13 do not.
    return std::chrono::year_month_day(std::chrono::year(year),
                                       std::chrono::month(static_cast<unsigned>(month)),
                                       std::chrono::day(static_cast<unsigned>(day)))
        .ok();
}

std::string utc_date_today(int days_later) {
    // system_clock counts in UTC, so rounding down to days gives the UTC date whatever the local
    // time zone. Adding days before the conversion handles month ends: 2024-02-28 plus 2 is
    // 2024-03-01. A negative count goes back.
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const std::chrono::year_month_day date(today + std::chrono::days(days_later));
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

ReleaseManifest parse_release_manifest(std::string_view text) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error&) {
        refuse("not JSON");
    }
    if (!document.is_object()) {
        refuse("not an object");
    }
    if (!document.contains("manifest") || document.at("manifest") != MANIFEST_KIND) {
        refuse("not a release manifest of this installer");
    }
    // Comes before require_members so that a manifest of another version, with other members, is
    // refused for its version and not for a member that is unknown here.
    if (!document.contains("version") || document.at("version") != RELEASE_MANIFEST_VERSION) {
        refuse(fmt::format("a version this installer does not read ({}); it reads version {}",
                           document.contains("version") ? document.at("version").dump() : "none",
                           RELEASE_MANIFEST_VERSION));
    }
    require_members(document, {"manifest", "version", "release", "expires", "archives"},
                    "the manifest");
    ReleaseManifest manifest;
    manifest.release = size_member(document, "release", "the manifest");
    manifest.expires = text_member(document, "expires", "the manifest");
    if (!is_manifest_date(manifest.expires)) {
        refuse("\"expires\" is not a date written as YYYY-MM-DD: \"" + manifest.expires + "\"");
    }
    const json& archives = document.at("archives");
    if (!archives.is_array()) {
        refuse("\"archives\" is not a list");
    }
    // Archive names are folded like file paths, so two that differ only in the case of ASCII
    // letters count as one name.
    std::set<std::string> seen;
    for (const json& archive : archives) {
        manifest.archives.push_back(read_archive(archive));
        if (!seen.insert(folded(manifest.archives.back().name)).second) {
            refuse("the archive " + manifest.archives.back().name + " is named twice");
        }
    }
    return manifest;
}

std::string release_manifest_text(const ReleaseManifest& manifest) {
    // dump quotes and escapes text, so a quotation mark or backslash in a name cannot break the
    // JSON assembled by hand here. It throws on text that is not valid UTF-8.
    const auto dump = [](const json& value) { return value.dump(); };
    std::string text = "{\"manifest\":" + dump(MANIFEST_KIND) +
                       ",\"version\":" + std::to_string(RELEASE_MANIFEST_VERSION) +
                       ",\"release\":" + std::to_string(manifest.release) +
                       ",\"expires\":" + dump(manifest.expires) + ",\"archives\":[\n";
    for (std::size_t a = 0; a < manifest.archives.size(); ++a) {
        const ReleaseArchive& archive = manifest.archives[a];
        text += "{\"name\":" + dump(archive.name) + ",\"size\":" + std::to_string(archive.size) +
                ",\"sha256\":" + dump(archive.sha256);
        // An archive with no listed files gets no "files" member at all, which read_archive turns
        // back into an empty list.
        if (!archive.files.empty()) {
            text += ",\"files\":[\n";
            for (std::size_t f = 0; f < archive.files.size(); ++f) {
                const ReleaseFile& file = archive.files[f];
                // The library keeps an object's keys sorted, so each file is written as path,
                // sha256, size. The parser looks members up by name and does not depend on that
                // order.
                text +=
                    dump(json{{"path", file.path}, {"size", file.size}, {"sha256", file.sha256}});
                // JSON allows no comma after the last element, so the last one gets only a line
                // break; the archives below follow the same rule.
                text += f + 1 < archive.files.size() ? ",\n" : "\n";
            }
            text += "]";
        }
        text += a + 1 < manifest.archives.size() ? "},\n" : "}\n";
    }
    text += "]}\n";
    return text;
}

}  // namespace vireth
