#include "engine/transfer/kept_download.h"

#include <map>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/transfer/partial_names.h"
#include "engine/transfer/resume_record.h"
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
        return KeptDownload{static_cast<std::int64_t>(part->size), record->length};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void remember_part_kept_here(const fs::path& partial, const std::string& digest) {
    const std::optional<PartState> state = state_of(partial);
    const std::lock_guard lock(parts_mutex());
    if (state && !digest.empty()) {
        parts_kept_here()[partial] = {*state, digest};
    } else {
        parts_kept_here().erase(partial);
    }
}

std::optional<std::string> digest_of_part_kept_here(const fs::path& partial) {
    const std::optional<PartState> state = state_of(partial);
    const std::lock_guard lock(parts_mutex());
    const auto kept = parts_kept_here().find(partial);
    if (!state || kept == parts_kept_here().end() || kept->second.state.size != state->size ||
        kept->second.state.written != state->written) {
        return std::nullopt;
    }
    return kept->second.digest;
}

}  // namespace vireth
