/*
 * Connects the client's settings and the installed client's record to the signed release, then
 * ties an archive to that release. The first step gathers addresses, limits and the last installed
 * release into one question and has it answered with the built-in key. The manifest that comes out
 * of it is what the second step needs to write the expected digest into a source before its
 * download.
 */
#include "engine/requirements/signed_sources.h"

#include <fmt/format.h>

#include "engine/client/client_record.h"
#include "engine/core/logger.h"
#include "engine/release/release_key.h"

namespace vireth {

bool releases_are_signed() {
    return !built_in_release_key().empty();
}

SignedRelease fetch_release_for(const ClientSource& client, const std::filesystem::path& base_dir,
                                const StopToken& stop,
                                const std::function<void(const std::string&)>& status,
                                int timeout_seconds, int attempts) {
    ReleaseQuestion question;
    question.manifest_url = release_manifest_address(client.release_manifest_url, client.url);
    // A manifest address set in the configuration stands alone; mirrors are derived only when the
    // address itself was derived from the client's.
    if (client.release_manifest_url.empty()) {
        // Each mirror of the client publishes the release beside its archive, as the main
        // address does.
        for (const std::string& mirror : client.mirrors) {
            question.mirror_urls.push_back(release_manifest_address({}, mirror));
        }
    }
    question.base_dir = base_dir;
    // Zero or a negative count falls back to the client source's own number of attempts.
    question.attempts = attempts > 0 ? attempts : client.attempts;
    question.timeout_seconds = timeout_seconds;
    question.stop = stop;
    question.status = status;
    try {
        if (const std::optional<ClientRecord> record = read_client_record(base_dir)) {
            // Lets the fetch refuse a release older than the installed one. Without a record the
            // field keeps its default.
            question.highest_seen = record->release;
        }
    } catch (const std::exception& failure) {
        // A record that cannot be used is replaced by a full install, as without a key; the
        // release it may have named is lost with it.
        get_logger()->warn("The installed client's record cannot be used: {}", failure.what());
    }
    return fetch_signed_release(question, built_in_release_key());
}

Outcome pin_to_release(ArchiveSource& source, const ReleaseManifest& manifest,
                       const char* archive_name, const char* digest_key) {
    const ReleaseArchive* archive = manifest.archive(archive_name);
    if (!archive) {
        const std::string message = fmt::format("The release manifest names no {}", archive_name);
        get_logger()->error("{}", message);
        return Outcome::failed(message,
                               "the server's release lacks this archive, so nothing was "
                               "installed. Tell support");
    }
    // Returns before the source is changed, so neither the digest nor pinned_by_release is set
    // here.
    if (!source.digest_error.empty()) {
        return Outcome::ok();
    }
    // An empty configured digest means none was set, and the release's is simply taken over below.
    // A configured one may only repeat the release's value, never replace it.
    if (!source.expected_sha256.empty() && source.expected_sha256 != archive->sha256) {
        const std::string message = fmt::format(
            "{} in config.json disagrees with the release manifest's SHA-256 of {} "
            "({})",
            digest_key, archive_name, archive->sha256);
        get_logger()->error("{}", message);
        return Outcome::failed(message, message + ". Correct it in config.json, or remove it");
    }
    source.expected_sha256 = archive->sha256;
    source.pinned_by_release = true;
    return Outcome::ok();
}

}  // namespace vireth
