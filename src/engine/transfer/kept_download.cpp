#include "engine/transfer/kept_download.h"

#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/core/utf8.h"
#include "engine/transfer/partial_names.h"
#include "engine/transfer/resume_record.h"
#include "engine/transfer/sha256_hasher.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

struct PartState {
    std::uintmax_t size = 0;
    fs::file_time_type written;
};

struct KeptPart {
    PartState state;
    std::string digest;
};

std::optional<PartState> state_of(const fs::path& partial) {
    std::error_code error;
    if (platform::is_link_or_junction(partial) ||
        !fs::is_regular_file(fs::symlink_status(partial, error))) {
        return std::nullopt;
    }
    PartState state;
    state.size = fs::file_size(partial, error);
    if (error) {
        return std::nullopt;
    }
    state.written = fs::last_write_time(partial, error);
    if (error) {
        return std::nullopt;
    }
    return state;
}

// The installer pauses on the interface thread's word and downloads on a worker's.
std::mutex& parts_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<fs::path, KeptPart>& parts_kept_here() {
    static std::map<fs::path, KeptPart> parts;
    return parts;
}

// The digest of a part kept by an earlier run lies in this user's own folder, never beside the
// part: whoever can write the game folder could write a digest there to match bytes of theirs.
// One small file per part, named by the digest of the part's path.
constexpr std::uint64_t LARGEST_DIGEST_RECORD = 4096;

fs::path digest_record_path(const fs::path& partial) {
    std::error_code error;
    const fs::path absolute = fs::absolute(partial, error);
    return platform::user_state_folder() / "kept-parts" /
           (sha256_hex(path_to_utf8(error ? partial : absolute)) + ".digest");
}

void remove_digest_record(const fs::path& record) {
    std::error_code error;
    if (platform::is_link_or_junction(record)) {
        platform::remove_link(record, error);
    } else {
        fs::remove(record, error);
    }
}

// Best effort: without the record a later run fetches the part again, as it always did.
void write_digest_record(const fs::path& partial, std::uintmax_t size, const std::string& digest) {
    try {
        const fs::path record = digest_record_path(partial);
        fs::create_directories(record.parent_path());
        remove_digest_record(record);
        const std::string text = "size " + std::to_string(size) + "\ndigest " + digest + "\n";
        platform::NewFile file(record);
        file.write(text.data(), text.size());
        file.close();
    } catch (const std::exception&) {
    }
}

// The digest an earlier run recorded for the part at `partial`, while the part has the size it
// had then.
std::optional<std::string> recorded_digest(const fs::path& partial, std::uintmax_t size) {
    try {
        const std::string text =
            platform::read_own_file(digest_record_path(partial), LARGEST_DIGEST_RECORD);
        const std::string size_line = "size " + std::to_string(size) + "\n";
        const std::string digest_key = "digest ";
        const std::size_t digest_at = text.find(digest_key);
        if (!text.starts_with(size_line) || digest_at == std::string::npos) {
            return std::nullopt;
        }
        std::string digest = text.substr(digest_at + digest_key.size(), 64);
        if (digest.size() != 64 ||
            digest.find_first_not_of("0123456789abcdef") != std::string::npos) {
            return std::nullopt;
        }
        return digest;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<KeptDownload> kept_download(const fs::path& dest_path, const std::string& url,
                                          std::string_view expected_sha256) {
    try {
        const fs::path partial = partial_download_path(dest_path);
        const std::optional<PartState> part = state_of(partial);
        const std::optional<ResumeRecord> record = read_resume_record(dest_path);
        if (!part || !record || record->url != url || record->length <= 0 || part->size == 0 ||
            part->size > static_cast<std::uintmax_t>(record->length)) {
            return std::nullopt;
        }
        const auto age = resume_record_age(dest_path);
        if (!age || *age >= RESUMABLE_FOR) {
            return std::nullopt;
        }
        if (expected_sha256.empty() && !digest_of_part_kept_here(partial)) {
            return std::nullopt;  // the download would start again from its first byte
        }
        // A part fetched over several connections holds its spans, not its length's worth.
        std::int64_t kept_bytes = static_cast<std::int64_t>(part->size);
        if (record->spans) {
            kept_bytes = 0;
            for (const KeptSpan& span : *record->spans) {
                kept_bytes += span.end - span.first;
            }
        }
        if (kept_bytes == 0) {
            return std::nullopt;
        }
        return KeptDownload{kept_bytes, record->length};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void remember_part_kept_here(const fs::path& partial, const std::string& digest) {
    const std::optional<PartState> state = state_of(partial);
    const std::lock_guard lock(parts_mutex());
    if (state && !digest.empty()) {
        parts_kept_here()[partial] = {*state, digest};
        write_digest_record(partial, state->size, digest);
    } else {
        parts_kept_here().erase(partial);
        remove_digest_record(digest_record_path(partial));
    }
}

std::optional<std::string> digest_of_part_kept_here(const fs::path& partial) {
    const std::optional<PartState> state = state_of(partial);
    const std::lock_guard lock(parts_mutex());
    if (!state) {
        return std::nullopt;
    }
    const auto kept = parts_kept_here().find(partial);
    if (kept == parts_kept_here().end()) {
        // Kept by an earlier run of this user's installer.
        return recorded_digest(partial, state->size);
    }
    if (kept->second.state.size != state->size || kept->second.state.written != state->written) {
        return std::nullopt;
    }
    return kept->second.digest;
}

}  // namespace vireth
