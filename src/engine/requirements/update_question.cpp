#include "engine/requirements/update_question.h"

#include <algorithm>
#include <utility>

#include "engine/client/client_files.h"
#include "engine/client/client_record.h"
#include "engine/core/logger.h"
#include "engine/requirements/client_remedy.h"
#include "engine/requirements/requirements.h"
#include "engine/requirements/signed_sources.h"

namespace vireth {

namespace {

// With the operator's key, the small signed manifest tells whether a new release waits, and
// which files it changes, without asking for the archive's directory. An offer the installer
// could not install (unsigned, expired, older) is no offer: the player plays what is installed.
UpdateCheck ask_for_signed_release(const ClientSource& source,
                                   const std::filesystem::path& base_dir,
                                   std::chrono::milliseconds limit, StopToken stop) {
    const std::optional<ClientRecord> record = read_client_record(base_dir);
    const int timeout_seconds = std::max(1, static_cast<int>((limit.count() + 999) / 1000));
    const SignedRelease release = fetch_release_for(source, base_dir, stop, {}, timeout_seconds, 1);
    if (!release.outcome.success) {
        if (stop.stop_requested()) {
            return {UpdateAnswer::NO_ANSWER, 0};
        }
        get_logger()->warn("Could not check for updates: {}; playing with the installed client",
                           release.outcome.error);
        return {UpdateAnswer::NO_ANSWER, 0, release.outcome.error};
    }
    const ReleaseArchive* client = release.manifest->archive(CLIENT_ARCHIVE_NAME);
    // A release that grows over the very archive installed (signed again before the last one
    // expired) is no new client.
    if (!record || !client || release.manifest->release <= record->release ||
        client->sha256 == record->archive.sha256) {
        return {UpdateAnswer::NONE, 0};
    }
    std::uint64_t changed_bytes = 0;
    for (const ReleaseFile& file : client->files) {
        const auto installed = record->file_sha256.find(file.path);
        if (installed == record->file_sha256.end() || installed->second != file.sha256) {
            changed_bytes += file.size;
        }
    }
    get_logger()->info("Update available: release {} ({} bytes of files new or changed)",
                       release.manifest->release, changed_bytes);
    return {UpdateAnswer::AVAILABLE, changed_bytes};
}

}  // namespace

UpdateCheck ask_for_update(const ClientSource& source, const std::filesystem::path& base_dir,
                           std::chrono::milliseconds limit, StopToken stop) {
    UpdateCheck none;
    none.answer = UpdateAnswer::NONE;
    try {
        if (!has_recorded_client(base_dir)) {
            return none;
        }
        if (!source.digest_error.empty()) {
            return none;
        }
        if (releases_are_signed()) {
            return ask_for_signed_release(source, base_dir, limit, std::move(stop));
        }
        return check_for_update(source.url, base_dir, source.expected_sha256, limit,
                                std::move(stop), source.mirrors);
    } catch (const std::exception& failure) {
        get_logger()->warn("Could not check for updates: {}", failure.what());
        return {UpdateAnswer::NO_ANSWER, 0, failure.what()};
    }
}

CheckResult with_update_answer(CheckResult game_files, const UpdateCheck& update) {
    if (game_files.status != CheckStatus::OK || update.answer != UpdateAnswer::AVAILABLE) {
        return game_files;
    }
    CheckResult offered{CheckStatus::MISSING, update_available_details(update.download_bytes)};
    get_logger()->info("Game files: {}", offered.details);
    return offered;
}

}  // namespace vireth
