#pragma once
// What a stopped download left to continue from, as the next download of the same archive will
// find it: the window names it before the player asks ("Continue download (59 %)"), and a part
// the installer kept itself (the player's pause, a break, a run that ended) is continued even
// without a digest to check the finished file against, as long as its bytes still have the
// digest taken as it was kept. This process remembers the digests of its own parts; an earlier
// run's lie in this user's own folder (platform::user_state_folder), never beside the part,
// where whoever can write the game folder could write one to match bytes of theirs.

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
// RESUMABLE_FOR, and either a digest configured or a part the installer kept itself (see
// digest_of_part_kept_here). Nothing otherwise. Never throws.
std::optional<KeptDownload> kept_download(const std::filesystem::path& dest_path,
                                          const std::string& url, std::string_view expected_sha256);

// The download's part at `partial` was kept by this process just now, at its present length and
// time of writing, its bytes with `digest` (lower-case hexadecimal SHA-256), for this run and,
// through the user's folder, for later ones. An empty digest forgets the part, in both.
void remember_part_kept_here(const std::filesystem::path& partial, const std::string& digest);

// The digest the part at `partial` had when this process kept it, while its length and time of
// writing are still those it had then, or, for a part an earlier run kept, the digest that run
// recorded while the length is still that one; nothing otherwise. Only the part's digest proves
// its bytes (the downloader reads them again to compare): a file system may keep the time of
// writing too coarsely to tell a rewrite.
std::optional<std::string> digest_of_part_kept_here(const std::filesystem::path& partial);

}  // namespace vireth
