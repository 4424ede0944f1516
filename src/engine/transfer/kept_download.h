#pragma once
// What a stopped download left to continue from, as the next download of the same archive will
// find it: the window names it before the player asks ("Continue download (59 %)"), and a part
// this process kept itself (the player's pause) is continued even without a digest to check
// the finished file against, since no one but this process wrote those bytes meanwhile.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vireth {

struct KeptDownload {
    std::int64_t kept_bytes = 0;
    std::int64_t length = 0;  // the whole archive's, as its record says; above 0

    // Of the whole archive, rounded down: a part is never said to be complete.
    int percent() const { return length > 0 ? static_cast<int>(kept_bytes * 100 / length) : 0; }
};

// The part kept beside `dest_path` that a download of `url` with `expected_sha256` would
// continue: a record for that address with a length, a part no longer than it, younger than
// RESUMABLE_FOR, and either a digest configured or a part this process kept itself. Nothing
// otherwise. Never throws.
std::optional<KeptDownload> kept_download(const std::filesystem::path& dest_path,
                                          const std::string& url, std::string_view expected_sha256);

// The download's part at `partial` was kept by this process just now, at its present length and
// time of writing, its bytes with `digest` (lower-case hexadecimal SHA-256; empty: not known,
// and the part is not taken for this process's own).
void remember_part_kept_here(const std::filesystem::path& partial, const std::string& digest);

// The digest the part at `partial` had when this process kept it, while its length and time of
// writing are still those it had then; nothing otherwise. Only the part's digest proves its
// bytes: a file system may keep the time of writing too coarsely to tell a rewrite.
std::optional<std::string> digest_of_part_kept_here(const std::filesystem::path& partial);

}  // namespace vireth
