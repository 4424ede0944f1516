/*
 * Mends an installed client by replacing only the files that no longer match its record. The check
 * fills the list of faulty paths that the later steps share; their entries come from pieces of the
 * installed archive if the server gives them, otherwise from the whole archive. Both ways unpack
 * into a staging folder, and only then does one patch put the files in place. A step that cannot
 * go on throws, and repair_client turns whatever was thrown into an Outcome and clears the staging
 * folder.
 */
#include "engine/client_repair.h"

#include <unordered_map>

#include <fmt/format.h>

#include "engine/archive_record.h"
#include "engine/client_files.h"
#include "engine/client_patch.h"
#include "engine/client_placement.h"
#include "engine/client_record.h"
#include "engine/client_setup.h"
#include "engine/download_failure.h"
#include "engine/extraction_failure.h"
#include "engine/file_writer.h"
#include "engine/logger.h"
#include "engine/own_folders.h"
#include "engine/remote_archive.h"
#include "engine/utf8.h"
#include "engine/zip_entry_data.h"
#include "platform/ascii_case.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

// A repair that cannot go on: the outcome it ends with.
struct RepairStop {
    Outcome outcome;
};

// Throws a plain struct that derives from no exception class, so handlers for standard exceptions
// let it through to repair_client, which takes the outcome out of it.
[[noreturn]] void stop_repair(std::string message, std::string reason) {
    throw RepairStop{Outcome::failed(std::move(message), std::move(reason))};
}

// One repair from the check to the placing. An object serves a single run: run() appends to
// `_faulty`, so a second one would list the files again.
class Repair {
public:
    Repair(const std::string& url, const fs::path& base_dir, const ClientWorkReport& report,
           const ClientRepairOptions& options, StopToken stop)
        : _url(url),
          _base_dir(base_dir),
          _report(report),
          _options(options),
          _stop(std::move(stop)),
          _paths(client_staging_paths(base_dir)) {}

    Outcome run() {
        const std::optional<ClientRecord> record = read_client_record(_base_dir);
        if (!record) {
            stop_repair("Repair failed: no record of the installed client",
                        "the installer has no record of the client in this folder, so it cannot "
                        "tell which files are the game's. Install the client again");
        }
        _record = *record;
        find_faulty_files();
        // Leaves before any staging is prepared. The later steps rely on this: with at least one
        // faulty file, an empty answer from entries_for_faulty can only mean that the archive does
        // not fit.
        if (_faulty.empty()) {
            get_logger()->info("Every file of the client is whole; nothing to repair");
            return Outcome::ok();
        }
        check_places();
        prepare_staging();
        // False means that pieces are not to be had, not that the repair failed; real failures
        // throw and never reach the whole download.
        if (!repair_by_ranges()) {
            repair_from_whole_archive();
        }
        begin(ClientStage::PLACING, "Putting the repaired files in place...");
        ClientPatch patch;
        // The same list named the destinations in unpack, so each path placed here has its file
        // below `incoming`.
        patch.placed = _faulty;
        apply_client_patch(_base_dir, _paths.incoming, _paths.replaced, _paths.journal, patch);
        get_logger()->info("Client repaired: {} files replaced", _faulty.size());
        return Outcome::ok();
    }

    void remove_staging() noexcept { remove_client_staging(_paths, _base_dir); }

private:
    void begin(ClientStage stage, const std::string& text) {
        get_logger()->info("{}", text);
        if (_report.stage_begins) {
            _report.stage_begins(stage, text);
        }
    }

    void check_stop() const {
        // The message holds because each call of this check comes before apply_client_patch; a
        // call added after it would promise an untouched game folder wrongly.
        if (_stop.stop_requested()) {
            stop_repair("Repair stopped", "the repair was stopped; the game folder is as it was");
        }
    }

    void find_faulty_files() {
        begin(ClientStage::VERIFYING, "Checking game files...");
        const std::optional<ClientHealth> health =
            verify_recorded_files(_base_dir, _record, _report.verify_progress, _stop);
        // Asked before `health` is looked at, so that a check the player stopped is not reported
        // as unreadable files.
        check_stop();
        if (!health) {
            stop_repair("Repair failed: the game files could not be checked",
                        "the installer could not read the game files; the log says why");
        }
        for (const FaultyFile& file : health->faulty) {
            get_logger()->info("To repair ({}): {}",
                               file.fault == FileFault::MISSING ? "missing" : "damaged", file.path);
            _faulty.push_back(file.path);
        }
    }

    // A folder the player filled, standing where a file of the client belongs, is theirs to
    // move: nothing is fetched for a repair that could not put the file in place.
    void check_places() const {
        if (const std::string path = blocked_place(_base_dir, _faulty); !path.empty()) {
            stop_repair("Repair failed: a folder stands where the file " + path + " belongs",
                        "the game folder holds a folder '" + path +
                            "' with files in it where the game needs a file. Move that folder "
                            "elsewhere, then repair the game again");
        }
    }

    void prepare_staging() {
        try {
            prepare_client_staging(_paths, _base_dir);
        } catch (const std::runtime_error& failure) {
            stop_repair(std::string("Repair failed: ") + failure.what(),
                        "an earlier change of the client was interrupted and cannot be undone, "
                        "or the staging folder cannot be made; the log says why");
        }
    }

    // The entry that holds each damaged file as the record knows it; empty when the archive
    // lacks one of them or holds another content.
    std::vector<std::size_t> entries_for_faulty(const std::vector<ZipEntry>& entries) const {
        // Both maps point into vectors, `files` here and `_record.files`, which must stay
        // unchanged while the maps are in use. The archive's list is kept in a named local for
        // that reason.
        std::unordered_map<std::string, const ArchiveFile*> by_path;
        const std::vector<ArchiveFile> files = files_of_archive(entries);
        for (const ArchiveFile& file : files) {
            by_path[file.file.path] = &file;
        }
        std::unordered_map<std::string, const RecordedFile*> recorded;
        for (const RecordedFile& file : _record.files) {
            recorded[file.path] = &file;
        }
        std::vector<std::size_t> wanted;
        for (const std::string& path : _faulty) {
            const auto found = by_path.find(path);
            // One file that differs rejects the whole archive, since a client mended from two
            // versions would match no record. at() relies on each faulty path coming from the
            // check of this same record.
            if (found == by_path.end() || !(found->second->file == *recorded.at(path))) {
                get_logger()->info("The archive does not hold {} as the record knows it", path);
                return {};
            }
            // Pushed in the order of `_faulty`, so wanted[i] is the entry for _faulty[i]; unpack
            // pairs the two lists by index.
            wanted.push_back(found->second->entry);
        }
        return wanted;
    }

    void unpack(platform::ReadOnlyFile& archive, const std::vector<ZipEntry>& entries,
                const std::vector<std::size_t>& order) {
        begin(ClientStage::UNPACKING, "Unpacking the repaired files...");
        std::vector<const ZipEntry*> unpacked;
        // `order` must hold an entry index for each faulty file, in the same sequence. With order
        // {7, 2} the first faulty file is unpacked from entries[7], the second from entries[2].
        for (std::size_t i = 0; i < _faulty.size(); ++i) {
            unpacked.push_back(&entries[order[i]]);
        }
        fs::create_directories(_paths.incoming);
        // Room is reckoned for all the files together before the first is written, so a shortage
        // is named up front and not halfway through.
        if (const std::string shortage = room_shortage(unpacked, _paths.incoming);
            !shortage.empty()) {
            stop_repair("Repair failed: Not enough disk space: " + shortage,
                        "there is not enough free space to unpack the repaired files: " + shortage +
                            ". Free some space on that disk and try again");
        }
        for (std::size_t i = 0; i < _faulty.size(); ++i) {
            const fs::path destination = _paths.incoming / utf8_to_path(_faulty[i]);
            if (!unpack_entry_to(archive, entries[order[i]], destination, _stop)) {
                check_stop();
            }
            if (_report.progress) {
                // Counts files, not bytes: three faulty files report 1, 2 and 3 of 3.
                _report.progress(static_cast<std::int64_t>(i + 1),
                                 static_cast<std::int64_t>(_faulty.size()));
            }
        }
    }

    RemoteArchive remote() const {
        RemoteArchive archive;
        archive.url = _url;
        // Length and validator are those noted for the installed archive, not what the server
        // offers now, because the pieces have to come from the version the record describes.
        archive.length = _record.archive.length;
        archive.validator = _record.archive.validator;
        archive.stop = _stop;
        archive.attempts = _options.attempts;
        archive.status = _report.status;
        return archive;
    }

    [[noreturn]] void fail_fetch(const DownloadOutcome& outcome) const {
        // A stop also ends a fetch without success; asking first reports it as a stop and not as a
        // download error.
        check_stop();
        stop_repair("Repair failed: " + outcome.error, player_reason(outcome));
    }

    // False when the server cannot give the pieces of the installed version.
    bool repair_by_ranges() {
        // The address must be the recorded one, and an expected digest, when given, must be the
        // recorded one as well. Only the expected digest is put in lower case, so AB12 matches a
        // recorded ab12; without one the address alone decides.
        const bool same_archive =
            _url == _record.archive.url &&
            (_options.expected_sha256.empty() ||
             platform::ascii_lower_case(_options.expected_sha256) == _record.archive.sha256);
        if (!same_archive) {
            get_logger()->info("The client's archive is not the installed one; fetching it whole");
            return false;
        }
        begin(ClientStage::FETCHING, "Fetching the damaged files...");
        RemoteArchive archive = remote();
        const RemoteDirectory directory = fetch_remote_directory(archive);
        if (directory.answer == RemoteAnswer::FAILED) {
            fail_fetch(directory.outcome);
        }
        if (directory.answer == RemoteAnswer::NO_RANGES) {
            get_logger()->info(
                "The server gives no pieces of the installed archive; fetching it "
                "whole");
            return false;
        }
        const std::vector<std::size_t> wanted = entries_for_faulty(directory.directory.entries);
        if (wanted.empty()) {
            return false;
        }
        // When the record has no validator, the one that came with the directory is used, tying
        // the entries fetched next to the archive whose directory was just read.
        if (archive.validator.empty()) {
            archive.validator = directory.validator;
        }
        get_logger()->info("Fetching {} bytes of {} for {} files",
                           remote_entries_size(directory.directory, wanted), _url, wanted.size());
        const FetchedEntries fetched = fetch_remote_entries(archive, directory.directory, wanted,
                                                            _paths.pieces, _report.progress);
        if (fetched.answer == RemoteAnswer::FAILED) {
            fail_fetch(fetched.outcome);
        }
        // The server can still decline pieces after giving the directory; this too leads to the
        // whole download.
        if (fetched.answer == RemoteAnswer::NO_RANGES) {
            return false;
        }
        platform::ReadOnlyFile pieces(_paths.pieces, platform::FileReading::OWN);
        // The fetched entries are numbered afresh and follow `wanted`, so each index maps to
        // itself: wanted {7, 2} becomes entries 0 and 1 of the pieces file, and `order` is {0, 1}.
        std::vector<std::size_t> order(fetched.entries.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        unpack(pieces, fetched.entries, order);
        return true;
    }

    void repair_from_whole_archive() {
        begin(ClientStage::FETCHING, "Downloading the client...");
        client_setup::ClientDownloadOptions download_options;
        download_options.attempts = _options.attempts;
        download_options.status = _report.status;
        const Outcome fetched = client_setup::download_client(
            _url, _base_dir, _report.progress, _options.expected_sha256, _stop, download_options);
        if (!fetched.success) {
            check_stop();
            stop_repair("Repair failed: " + fetched.error, fetched.reason);
        }
        {
            // The block closes the archive before cleanup_client_zip is to remove it; on Windows a
            // file held open can refuse deletion.
            platform::ReadOnlyFile archive(_base_dir / CLIENT_ARCHIVE_NAME,
                                           platform::FileReading::OWN);
            ZipDirectory directory = read_zip_directory(archive);
            locate_entry_data(archive, directory);
            const std::vector<std::size_t> wanted = entries_for_faulty(directory.entries);
            // No other source is left after the whole archive, so a mismatch that only meant a
            // fallback in repair_by_ranges ends the repair here.
            if (wanted.empty()) {
                stop_repair("Repair failed: the server offers another client",
                            "the client on the server is not the installed one, so it cannot "
                            "mend it. Update the game instead");
            }
            unpack(archive, directory.entries, wanted);
        }
        client_setup::cleanup_client_zip(_base_dir);
    }

    // These four refer to the arguments of repair_client and are not copied, so a Repair must not
    // outlive that call.
    const std::string& _url;
    const fs::path& _base_dir;
    const ClientWorkReport& _report;
    const ClientRepairOptions& _options;
    StopToken _stop;
    ClientStagingPaths _paths;
    ClientRecord _record;
    std::vector<std::string> _faulty;
};

}  // namespace

Outcome repair_client(const std::string& url, const fs::path& base_dir,
                      const ClientWorkReport& report, const ClientRepairOptions& options,
                      StopToken stop) {
    get_logger()->info("Repairing the client in {} from {}", path_to_utf8(base_dir), url);
    Repair repair(url, base_dir, report, options, std::move(stop));
    Outcome outcome;
    try {
        outcome = repair.run();
    } catch (const RepairStop& stopped) {
        outcome = stopped.outcome;
    } catch (const fs::filesystem_error& failure) {
        const std::string description = describe_file_error(failure);
        get_logger()->error("Repair failed: {}", description);
        // A disk that filled up meanwhile (another program wrote to it) is named as such.
        const std::string reason =
            failure.code() == std::errc::no_space_on_device
                ? "the disk filled up: " + format_size(free_space_in(base_dir)) + " free in " +
                      path_to_utf8(base_dir) +
                      ". Free some space on that disk and try again; the game folder is as it was"
                : "the repaired files could not be put in place; the game folder "
                  "is as it was. " +
                      description;
        outcome = Outcome::failed("Repair failed: " + description, reason);
    } catch (...) {
        log_exception("Client repair error");
        const std::string description = describe_failure(std::current_exception()).description;
        outcome = Outcome::failed("Repair failed: " + description,
                                  "the repair could not be completed; the log says why");
    }
    // After a success, repair_from_whole_archive has already cleaned up its download; this covers
    // the ways out that skipped it by throwing.
    if (!outcome.success) {
        get_logger()->error("{}", outcome.error);
        client_setup::cleanup_client_zip(base_dir);
    }
    // Reached after success and failure alike, since the handlers above let nothing through. By
    // now run() has been left, so the files it opened in the staging folder are closed.
    repair.remove_staging();
    return outcome;
}

}  // namespace vireth
