/*
 * Runs the installation of a client as a chain of steps that each report success or a failure with
 * a message. The steps meet on disk: the archive in the base directory, the unpacked client and
 * the move's journal in the staging folder, all at places derived from base_dir. Their order
 * therefore matters, since each step reads what an earlier one left there. A failure reported
 * after the download goes through one clean-up, except a lack of disk space, which keeps the
 * archive. install_client turns exceptions into failed outcomes; the download, unpacking, check
 * and move can also be called on their own.
 */
#include "engine/client/client_setup.h"

#include <system_error>

#include "engine/client/archive_record.h"
#include "engine/client/client_placement.h"
#include "engine/core/file_kind.h"
#include "engine/core/file_writer.h"
#include "engine/core/free_space.h"
#include "engine/core/logger.h"
#include "engine/core/own_folders.h"
#include "engine/core/utf8.h"
#include "engine/release/signed_release.h"
#include "platform/ascii_case.h"

namespace vireth::client_setup {

namespace fs = std::filesystem;

namespace {

// What the player reads when a signed release was asked for and the download did not match it; the
// technical detail goes into the outcome's message and the log instead.
constexpr const char* NOT_THE_RELEASE =
    "the downloaded client is not the one the game's operator released, and nothing was "
    "installed. Try again later; if it keeps happening, tell support";

fs::path archive_path(const fs::path& base_dir) {
    return base_dir / CLIENT_ARCHIVE_NAME;
}

// The journal lies inside the staging folder, so deleting that folder deletes the journal too.
// Whoever clears staging has to run recover_client_placement first, as remove_staging and
// prepare_staging do.
fs::path journal_path(const fs::path& base_dir) {
    return staging_folder(base_dir) / CLIENT_PLACEMENT_JOURNAL;
}

// Whatever an attempt left in the staging folder goes, once a move that it records has been
// finished or undone; the game folder is not touched otherwise.
void remove_staging(const fs::path& base_dir) {
    const fs::path staging = staging_folder(base_dir);
    if (recover_client_placement(journal_path(base_dir), base_dir) == PlacementRecovery::FAILED) {
        get_logger()->warn("Keeping {}: it holds what undoing an interrupted move needs",
                           path_to_utf8(staging));
        // Returning here keeps the journal and the set-aside files together, so that a later
        // attempt can try the recovery again.
        return;
    }
    // A failed removal is only logged: the callers go on to report their own result, which
    // leftovers in staging do not change.
    if (anything_at(staging) && !remove_folder_tree(staging)) {
        get_logger()->warn("Could not remove everything in {}", path_to_utf8(staging));
    }
}

// An empty staging folder of the installer's own, with the folder the client is unpacked into.
Outcome prepare_staging(const fs::path& base_dir) {
    // Recovery comes before the folder is prepared, because preparing it for a new client would
    // discard the journal of a move cut short. If recovery fails, the unpacking must not start.
    if (recover_client_placement(journal_path(base_dir), base_dir) == PlacementRecovery::FAILED) {
        return Outcome::failed("An interrupted move of the client could not be undone");
    }
    try {
        prepare_own_folder(staging_folder(base_dir));
        const fs::path incoming = incoming_client(base_dir);
        // The parent is made before the folder itself, so the unpacked client may lie more than
        // one level below the staging folder.
        create_own_subfolder(incoming.parent_path());
        create_own_subfolder(incoming);
    } catch (const fs::filesystem_error& failure) {
        const std::string description = describe_file_error(failure);
        get_logger()->error("Could not prepare the staging folder: {}", description);
        return Outcome::failed(description);
    }
    return Outcome::ok();
}

// download_client, telling how the download ended (the version the server named, for the
// record), and, when `unpack_folder` is given, refusing a disk without room for the archive and
// the client it unpacks to before the first byte.
Outcome download_archive(const std::string& url, const fs::path& base_dir,
                         const ProgressCallback& progress_callback,
                         std::string_view expected_sha256, StopToken stop,
                         const ClientDownloadOptions& options, DownloadOutcome* fetched_out,
                         const fs::path& unpack_folder = {}) {
    get_logger()->info("Downloading game client from: {}", url);
    DownloadRequest request;
    request.url = url;
    request.local_file = options.local_file;
    request.destination = archive_path(base_dir);
    // The digest to check is the caller's expected_sha256 alone. options.release is not put into
    // the request; it only decides below how a failure is named, so a caller with a signed release
    // passes that release's digest here.
    request.expected_sha256 = std::string(expected_sha256);
    request.progress = progress_callback;
    request.stop = std::move(stop);
    request.attempts = options.attempts;
    request.mirrors = options.mirrors;
    request.connections = options.connections;
    request.status = options.status;
    // Empty when called through download_client, which unpacks nothing itself; run_steps passes
    // the incoming folder so that room for the unpacked client is counted as well.
    request.unpack_folder = unpack_folder;
    const DownloadOutcome fetched = download(request);
    // Copied before success is looked at, so the caller has the outcome of a failed download too.
    if (fetched_out) {
        *fetched_out = fetched;
    }
    if (fetched.success()) {
        get_logger()->info("Client download complete: {}", path_to_utf8(request.destination));
        return Outcome::ok();
    }
    // A stop is the user's choice and is logged as information, but it still ends in a failed
    // outcome like any other failure.
    if (fetched.failure == DownloadFailure::STOPPED) {
        get_logger()->info("Game client download stopped");
    } else {
        get_logger()->error("Failed to download game client");
    }
    if (options.release) {
        // An empty mismatch means the download failed for some other reason, such as the network,
        // and the general failure below applies.
        if (std::string mismatch = release_mismatch_message(CLIENT_ARCHIVE_NAME, fetched);
            !mismatch.empty()) {
            get_logger()->error("{}", mismatch);
            return Outcome::failed(std::move(mismatch), NOT_THE_RELEASE);
        }
    }
    return Outcome::failed("Failed to download game client", player_reason(fetched));
}

// The record of the files the client places (client_record.h) goes into the unpacked client,
// so that the move into the game folder puts it in place with them, or not at all.
Outcome record_client(const fs::path& base_dir, ArchiveIdentity identity,
                      const ReleaseManifest* release) {
    try {
        // The length is measured on the archive that arrived, replacing the 0 that run_steps
        // starts with. identity is a copy, so the caller's stays unchanged.
        identity.length = fs::file_size(archive_path(base_dir));
        const ReleaseArchive* signed_archive =
            release ? release->archive(CLIENT_ARCHIVE_NAME) : nullptr;
        // Without a release the call gets a null archive and release number 0, the value
        // ClientRecord uses for a client without signed releases.
        record_unpacked_client(archive_path(base_dir), incoming_client(base_dir), identity,
                               signed_archive, release ? release->release : 0);
    } catch (...) {
        const std::string description = describe_failure(std::current_exception()).description;
        get_logger()->error("Could not record the client's files: {}", description);
        return Outcome::failed(description);
    }
    return Outcome::ok();
}

// For failures after which the archive is of no further use: both staging and archive go, so the
// next install downloads afresh. Whether the clean-up worked is not passed on; the outcome names
// the failure that led here.
Outcome fail_after_download(const fs::path& base_dir, std::string message, std::string reason) {
    remove_staging(base_dir);
    cleanup_client_zip(base_dir);
    return Outcome::failed(std::move(message), std::move(reason));
}

Outcome run_steps(const std::string& url, const fs::path& base_dir,
                  const ProgressCallback& download_progress,
                  const ProgressCallback& extract_progress, std::string_view expected_sha256,
                  StopToken stop, const ClientDownloadOptions& options) {
    get_logger()->info("Step 1/4: Downloading client...");
    // Version and length are still unknown: the version is filled in after the download, the
    // length by record_client. The digest is put in lower case, as the record keeps it, so "AB12"
    // and "ab12" count as the same.
    ArchiveIdentity identity{url, {}, 0, platform::ascii_lower_case(expected_sha256)};
    DownloadOutcome fetched;
    if (Outcome downloaded = download_archive(url, base_dir, download_progress, expected_sha256,
                                              stop, options, &fetched, incoming_client(base_dir));
        !downloaded.success) {
        return Outcome::failed("Download failed: " + downloaded.error, downloaded.reason);
    }
    // The record names the archive by its main address, and by the version that address
    // names: a mirror's version would never match what the main address answers later, so a
    // client that came from a mirror is recorded without one (and compared by length and
    // directory instead).
    if (fetched.address.empty() || fetched.address == url) {
        identity.validator = fetched.validator;
    }
    get_logger()->info("Step 2/4: Extracting client...");
    if (Outcome extraction = extract_client(base_dir, extract_progress, stop);
        !extraction.success) {
        if (is_space_shortage(extraction.reason)) {
            // The archive is sound: once room is made, the next install unpacks it without
            // fetching it again.
            remove_staging(base_dir);
            // The archive lies beside the staging folder, not in it, so the removal just before
            // frees the half-unpacked files without touching it. The address, download outcome and
            // digest are handed over with the archive.
            keep_downloaded_archive(archive_path(base_dir), url, fetched, expected_sha256);
            return Outcome::failed("Extraction failed: " + extraction.error, extraction.reason);
        }
        // Has to be asked before fail_after_download, which deletes the archive this looks into.
        const std::string instead = not_an_archive_reason(archive_path(base_dir));
        return fail_after_download(base_dir, "Extraction failed: " + extraction.error,
                                   instead.empty()
                                       ? "the downloaded client could not be unpacked. Try again; "
                                         "the log says what it held"
                                       : instead);
    }
    get_logger()->info("Step 3/4: Verifying installation...");
    // Checked while the client is still in staging: an archive that has main.exe only in a
    // subfolder, say "client/main.exe", fails here with the game folder unchanged.
    if (!verify_client(incoming_client(base_dir))) {
        return fail_after_download(base_dir, "Verification failed: main.exe not found",
                                   "the client archive holds no main.exe at its top. Tell support");
    }
    if (Outcome recorded = record_client(base_dir, identity, options.release); !recorded.success) {
        return fail_after_download(base_dir, "Installation failed: " + recorded.error,
                                   "the record of the client's files could not be written; the "
                                   "game folder is as it was. " +
                                       recorded.error);
    }
    if (options.status) {
        options.status(CLIENT_PLACING_STATUS);
    }
    // If the move fails with its journal still in place, remove_staging inside fail_after_download
    // settles that move before anything in staging is deleted.
    if (Outcome placed = place_client_files(base_dir); !placed.success) {
        return fail_after_download(base_dir, "Installation failed: " + placed.error,
                                   "the client could not be moved into the game folder; the game "
                                   "folder is as it was. " +
                                       placed.error);
    }
    get_logger()->info("Step 4/4: Cleaning up...");
    // The client is in place by now, so an archive or staging folder that cannot be removed is
    // logged and the installation still succeeds.
    cleanup_client_zip(base_dir);
    remove_staging(base_dir);
    get_logger()->info("Client installation complete!");
    return Outcome::ok();
}

}  // namespace

fs::path staging_folder(const fs::path& base_dir) {
    return base_dir / CLIENT_STAGING_FOLDER_NAME;
}

fs::path incoming_client(const fs::path& base_dir) {
    // Converted from UTF-8 explicitly, because on Windows a path built from a plain narrow string
    // is read in the system's code page.
    return staging_folder(base_dir) / utf8_to_path(CLIENT_INCOMING_FOLDER);
}

Outcome install_client(const std::string& url, const fs::path& base_dir,
                       const ProgressCallback& download_progress,
                       const ProgressCallback& extract_progress, std::string_view expected_sha256,
                       StopToken stop, const ClientDownloadOptions& options) {
    get_logger()->info("Starting client installation...");
    try {
        return run_steps(url, base_dir, download_progress, extract_progress, expected_sha256, stop,
                         options);
    } catch (...) {
        // Exceptions that the steps do not handle themselves end here, with the same clean-up as a
        // reported failure. The description is taken inside the handler, where
        // std::current_exception still refers to the failure.
        log_exception("Client installation error");
        remove_staging(base_dir);
        cleanup_client_zip(base_dir);
        return Outcome::failed(describe_failure(std::current_exception()).description);
    }
}

Outcome download_client(const std::string& url, const fs::path& base_dir,
                        const ProgressCallback& progress_callback, std::string_view expected_sha256,
                        StopToken stop, const ClientDownloadOptions& options) {
    // No outcome is handed back and no unpack folder is given. After a success the archive stays
    // in base_dir, and the caller removes it with cleanup_client_zip once it is done with it.
    return download_archive(url, base_dir, progress_callback, expected_sha256, std::move(stop),
                            options, nullptr);
}

Outcome extract_client(const fs::path& base_dir, const ProgressCallback& progress_callback,
                       StopToken stop) {
    const fs::path zip_path = archive_path(base_dir);
    std::error_code error;
    // The error code form does not throw: an archive whose state cannot be read is treated like a
    // missing one.
    if (!fs::exists(zip_path, error)) {
        const std::string message = "Client ZIP not found: " + path_to_utf8(zip_path);
        get_logger()->error("{}", message);
        return Outcome::failed(message);
    }
    get_logger()->info("Extracting client to: {}", path_to_utf8(base_dir));
    if (Outcome prepared = prepare_staging(base_dir); !prepared.success) {
        get_logger()->error("Failed to extract game client");
        return Outcome::failed("Failed to extract game client");
    }
    const ExtractionResult extracted =
        extract_archive(zip_path, incoming_client(base_dir), progress_callback, stop);
    if (extracted.success) {
        get_logger()->info("Client extraction complete");
        return Outcome::ok();
    }
    get_logger()->log(stop.stop_requested() ? LogLevel::INFO : LogLevel::ERROR,
                      "Failed to extract game client");
    // The shortage text travels as the reason, which is what run_steps examines to decide whether
    // to keep the archive.
    return Outcome::failed("Failed to extract game client", extracted.space_shortage);
}

bool verify_client(const fs::path& folder) {
    const fs::path executable = folder / GAME_EXECUTABLE_NAME;
    std::error_code error;
    // symlink_status does not follow links, so a link or a folder named main.exe does not pass,
    // only a regular file. A missing entry or a failed query gives another file type and so false,
    // without an exception.
    if (fs::is_regular_file(fs::symlink_status(executable, error))) {
        get_logger()->info("Verified: {}", path_to_utf8(executable));
        return true;
    }
    get_logger()->error("main.exe not found after extraction: {}", path_to_utf8(executable));
    return false;
}

Outcome place_client_files(const fs::path& base_dir) {
    const fs::path replaced = staging_folder(base_dir) / utf8_to_path(CLIENT_REPLACED_FOLDER);
    try {
        // Needs the unpacked client, with its record already inside, in the incoming folder. Files
        // of the game folder that give way are set aside in the replaced folder, and the journal
        // tells a later recovery what was moved.
        place_client(incoming_client(base_dir), base_dir, replaced, journal_path(base_dir));
    } catch (const fs::filesystem_error& failure) {
        const std::string description = describe_file_error(failure);
        get_logger()->error("Could not move the client into {}: {}", path_to_utf8(base_dir),
                            description);
        return Outcome::failed(description);
    }
    get_logger()->info("Client moved into place: {}", path_to_utf8(base_dir));
    return Outcome::ok();
}

bool cleanup_client_zip(const fs::path& base_dir) {
    const fs::path zip_path = archive_path(base_dir);
    std::error_code error;
    // Looks at the entry itself rather than what a link points to, so a dangling link under the
    // archive's name is still found and removed; fs::remove likewise deletes the link and not its
    // target.
    if (!fs::exists(fs::symlink_status(zip_path, error))) {
        return true;
    }
    if (fs::remove(zip_path, error)) {
        get_logger()->info("Removed: {}", path_to_utf8(zip_path));
        return true;
    }
    // fs::remove can return false without setting an error, and the message of an unset error
    // would read like a success, hence the fixed text for that case.
    get_logger()->error("Failed to remove {}: {}", path_to_utf8(zip_path),
                        error ? error.message() : std::string("not removed"));
    return false;
}

}  // namespace vireth::client_setup
