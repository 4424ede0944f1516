/*
 * Fetches a release manifest and its signature into the game folder, reads both back and decides
 * whether the release may be used. The path runs from fetch_signed_release through one download
 * for each file to judge_release, which tests signature, content, expiry and release number in
 * that order. A refusal is logged and returned as a failed outcome without a manifest, and a stop
 * by the player returns without an error in the log. The fetched files last only as long as the
 * objects that hold their paths.
 */
#include "engine/release/signed_release.h"

#include <fmt/format.h>

#include "engine/core/file_address.h"
#include "engine/core/logger.h"
#include "engine/release/release_signature.h"
#include "engine/transfer/downloader.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

// The installer's own names in the game folder while the two files are read.
constexpr const char* FETCHED_MANIFEST_NAME = "virethrelease.json";
constexpr const char* FETCHED_SIGNATURE_NAME = "virethrelease.json.sig";

// release_mismatch_message looks for this at the very start of a download's error, so it must
// match the downloader's wording to the character.
constexpr const char* DOWNLOAD_MISMATCH_PREFIX = "SHA-256 mismatch: ";

// `message` is for the log and the outcome, `reason` for the player. The log line comes first
// because the message is moved from afterwards.
SignedRelease refused(std::string message, std::string reason) {
    get_logger()->error("{}", message);
    return {Outcome::failed(std::move(message), std::move(reason)), std::nullopt};
}

// The two files are gone after they are read, however the reading ends.
class FetchedFile {
public:
    // A leftover of an interrupted run is removed before the download starts, so its bytes cannot
    // be taken for this release's.
    explicit FetchedFile(fs::path path) : _path(std::move(path)) { remove(); }
    ~FetchedFile() { remove(); }
    // A copy's destructor would delete the file while the other object still needs it.
    FetchedFile(const FetchedFile&) = delete;
    FetchedFile& operator=(const FetchedFile&) = delete;

    const fs::path& path() const { return _path; }

private:
    void remove() noexcept {
        // The error_code overload does not throw on a file that cannot be removed, which matters
        // because the destructor calls this too. A file that is not there is no error.
        std::error_code error;
        fs::remove(_path, error);
    }

    fs::path _path;
};

DownloadOutcome fetch_to(const std::string& url, const std::vector<std::string>& mirrors,
                         const FetchedFile& file, const ReleaseQuestion& question) {
    DownloadRequest request;
    request.url = url;
    request.mirrors = mirrors;
    if (std::optional<fs::path> local = file_address_path(url)) {
        request.local_file = std::move(*local);
    }
    request.destination = file.path();
    request.attempts = question.attempts;
    request.timeout_seconds = question.timeout_seconds;
    request.stop = question.stop;
    request.status = question.status;
    return download(request);
}

}  // namespace

std::string release_manifest_address(std::string_view configured, std::string_view client_url) {
    if (!configured.empty()) {
        return std::string(configured);
    }
    // The folder of the address: up to its last '/' before any query.
    const std::string_view path = client_url.substr(0, client_url.find_first_of("?#"));
    // A client address ending in "/files/client.zip?from=a/b" gives one ending in
    // "/files/release.json": the query is cut off first, so its '/' is not taken for the folder's
    // end.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return RELEASE_MANIFEST_NAME;
    }
    return std::string(path.substr(0, slash + 1)) + RELEASE_MANIFEST_NAME;
}

SignedRelease judge_release(std::string_view manifest_text, std::string_view signature,
                            std::string_view public_key_pem, std::uint64_t highest_seen,
                            std::string_view today) {
    // Short enough for the status line to keep to four lines in a window at 200 %.
    constexpr const char* TELL_SUPPORT =
        "the server's release is not signed by the game's operator, so nothing was installed. "
        "Tell support";
    // The signature is tested first, over the bytes as they were read, so the parser sees only
    // text that the operator's key has signed.
    if (!release_signature_valid(public_key_pem, manifest_text, signature)) {
        return refused("The release manifest's signature is not valid", TELL_SUPPORT);
    }
    ReleaseManifest manifest;
    try {
        manifest = parse_release_manifest(manifest_text);
    } catch (const ManifestRefused& failure) {
        return refused(std::string("The release manifest cannot be used: ") + failure.what(),
                       TELL_SUPPORT);
    }
    // Dates written as YYYY-MM-DD compare as text in the order of the days.
    if (today >= std::string_view(manifest.expires)) {
        // The expiry day itself is already too late: with "2027-04-03", a `today` of "2027-04-02"
        // passes and "2027-04-03" is refused.
        return refused("The release manifest expired on " + manifest.expires,
                       "the server's release has expired, so nothing was installed. Check this "
                       "computer's date, then tell support");
    }
    // An equal number passes, so the installed release can be repaired or installed again. A
    // `highest_seen` of 0 refuses nothing.
    if (manifest.release < highest_seen) {
        return refused(fmt::format("Release {} is older than release {} installed here",
                                   manifest.release, highest_seen),
                       TELL_SUPPORT);
    }
    get_logger()->info("Release {} is signed by the operator's key (valid until {})",
                       manifest.release, manifest.expires);
    return {Outcome::ok(), std::move(manifest)};
}

SignedRelease fetch_signed_release(const ReleaseQuestion& question,
                                   std::string_view public_key_pem) {
    try {
        get_logger()->info("Fetching the release manifest from {}", question.manifest_url);
        // Both holders live inside the try block, so the files are removed on each return below
        // and before the handler runs.
        const FetchedFile manifest_file(question.base_dir / FETCHED_MANIFEST_NAME);
        const FetchedFile signature_file(question.base_dir / FETCHED_SIGNATURE_NAME);
        const std::string signature_url = question.manifest_url + RELEASE_SIGNATURE_SUFFIX;
        std::vector<std::string> signature_mirrors;
        for (const std::string& mirror : question.mirror_urls) {
            signature_mirrors.push_back(mirror + RELEASE_SIGNATURE_SUFFIX);
        }
        // The const reference makes its address a pointer to a const vector, as
        // `&question.mirror_urls` is. Both tuples then have one type, which the braced list below
        // needs.
        const std::vector<std::string>& signature_addresses = signature_mirrors;
        for (const auto& [url, mirrors, file, what] :
             {std::tuple{question.manifest_url, &question.mirror_urls, &manifest_file,
                         "release manifest"},
              std::tuple{signature_url, &signature_addresses, &signature_file,
                         "release manifest's signature"}}) {
            const DownloadOutcome fetched = fetch_to(url, *mirrors, *file, question);
            // Tested before the general failure, because a stop the player asked for is no refusal
            // and should not be logged as an error.
            if (fetched.failure == DownloadFailure::STOPPED) {
                return {Outcome::failed("Stopped"), std::nullopt};
            }
            if (!fetched.success()) {
                return refused(fmt::format("The {} could not be fetched: {}", what, fetched.error),
                               player_reason(fetched));
            }
        }
        const std::string text =
            platform::read_own_file(manifest_file.path(), LARGEST_RELEASE_MANIFEST);
        // The limit is one byte above a signature's 64, so a file of 65 bytes is not cut down to a
        // length that release_signature_valid would accept.
        const std::string signature =
            platform::read_own_file(signature_file.path(), ED25519_SIGNATURE_SIZE + 1);
        return judge_release(text, signature, public_key_pem, question.highest_seen,
                             utc_date_today());
    } catch (const std::exception& failure) {
        return refused(std::string("The release manifest could not be read: ") + failure.what(),
                       "the release manifest could not be read; the log says why");
    }
}

std::string release_mismatch_message(std::string_view archive_name,
                                     const DownloadOutcome& fetched) {
    // Both tests are needed, since a content failure may carry another wording. Searching
    // backwards from position 0 can match only at the start, so the prefix is not found further on
    // in the text.
    if (fetched.failure != DownloadFailure::CONTENT ||
        fetched.error.rfind(DOWNLOAD_MISMATCH_PREFIX, 0) != 0) {
        return {};
    }
    return fmt::format("{} does not match the release manifest: SHA-256 {}", archive_name,
                       fetched.error.substr(std::string_view(DOWNLOAD_MISMATCH_PREFIX).size()));
}

}  // namespace vireth
