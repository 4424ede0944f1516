/*
 * Settles which digest the client archive must match: the caller's own in an unsigned build,
 * otherwise the one left in the source after pinning it to the fetched release.
 */
#include "signed_client.h"

#include "engine/client/client_files.h"
#include "engine/requirements/signed_sources.h"
#include "interrupt.h"

namespace vireth::tool {

SignedClient signed_client(const std::string& url, const std::vector<std::string>& mirrors,
                           const std::string& sha256, const std::filesystem::path& base_dir,
                           int attempts) {
    SignedClient result;
    result.sha256 = sha256;
    if (!releases_are_signed()) {
        return result;
    }
    ClientSource source;
    source.url = url;
    source.mirrors = mirrors;
    source.expected_sha256 = sha256;
    source.attempts = attempts;
    SignedRelease fetched = fetch_release_for(source, base_dir, stop_on_interrupt());
    if (!fetched.outcome.success) {
        result.outcome = fetched.outcome;
        return result;
    }
    // This reads the manifest, so it must come before the move below. Its outcome does not end the
    // function, so callers check outcome before using the other fields.
    result.outcome = pin_to_release(source, *fetched.manifest, CLIENT_ARCHIVE_NAME, "--sha256");
    result.sha256 = source.expected_sha256;
    result.release = std::move(fetched.manifest);
    return result;
}

}  // namespace vireth::tool
