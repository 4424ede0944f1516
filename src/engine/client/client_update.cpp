#include "engine/client/client_update.h"

#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/client/archive_record.h"
#include "engine/client/client_files.h"
#include "engine/client/client_health.h"
#include "engine/client/client_patch.h"
#include "engine/client/client_record.h"
#include "engine/client/client_setup.h"
#include "engine/client/client_verify.h"
#include "engine/client/signed_record.h"
#include "engine/core/file_writer.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/transfer/download_failure.h"
#include "engine/transfer/mirror_rotation.h"
#include "engine/transfer/piece_download.h"
#include "engine/transfer/remote_archive.h"
#include "engine/zip/zip_entry_data.h"
#include "engine/zip/zip_extraction.h"
#include "platform/ascii_case.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

constexpr const char* NOT_THE_RELEASE =
    "the game's download server offers a client that is not the one the game's operator "
    "released; the game folder is as it was. Try again later; if it keeps happening, tell "
    "support";

// What the server offers at the client's address, from a request for its first byte: the
// answer names the archive's version and length, and whether the server takes ranges, without
// sending the archive.
//
// With mirrors, the answer may come from one of them; the identity then holds no version, since
// a mirror names the file by a version of its own, which the main address's (the record's)
// would never match.
struct Offer {
    bool answered = false;
    bool ranges = false;
    DownloadOutcome outcome;
    ArchiveIdentity identity;
    // The addresses of the archive, the one that answered first, and the version it named.
    TransferRequest source;
};

Offer ask_for_offer(const std::string& url, const std::vector<std::string>& mirrors,
                    std::string_view expected_sha256, StopToken stop, int timeout_seconds,
                    int attempts, const std::function<void(const std::string&)>& status) {
    TransferRequest request;
    request.url = url;
    request.mirrors = mirrors;
    request.range = ByteRange{0, 0};
    request.stop = std::move(stop);
    request.timeout_seconds = timeout_seconds;
    request.attempts = attempts;
    request.status = status;
    const PieceFetch fetch = fetch_piece(request, [](const char*, std::size_t) {});
    Offer offer;
    offer.answered = fetch.answer != PieceAnswer::FAILED;
    offer.ranges = fetch.answer == PieceAnswer::PIECE;
    offer.outcome = fetch.outcome;
    const std::string main_version = fetch.address == url ? fetch.validator : std::string();
    offer.identity = {url, main_version, fetch.file_length,
                      platform::ascii_lower_case(expected_sha256)};
    request.range.reset();
    offer.source = starting_at(request, fetch.address, fetch.validator);
    return offer;
}

// What an update changes: the entries to fetch and the paths they go to, the paths to remove,
// and the record of the new client.
struct UpdatePlan {
    std::vector<std::size_t> wanted;  // entries of the new archive
    std::vector<std::string> placed;  // their paths, in the same order
    std::vector<std::string> removed;
    ClientRecord record;
    bool has_game = false;
};

// Paths are compared as the game folder's file system compares them: on Windows "Data/a.pak"
// and "data/a.pak" are one file, and an update that changes only the letter case renames it
// (the file is placed again under its new name) but never removes it.
UpdatePlan plan_update(const ClientRecord& installed, const ClientHealth& health,
                       const std::vector<ZipEntry>& entries, const ArchiveIdentity& identity) {
    std::unordered_map<std::string, const RecordedFile*> recorded;
    for (const RecordedFile& file : installed.files) {
        recorded[platform::file_name_key(file.path)] = &file;
    }
    std::unordered_set<std::string> faulty;
    for (const FaultyFile& file : health.faulty) {
        faulty.insert(platform::file_name_key(file.path));
    }
    UpdatePlan plan;
    plan.record.archive = identity;
    std::unordered_set<std::string> kept;
    for (const ArchiveFile& file : files_of_archive(entries)) {
        plan.record.files.push_back(file.file);
        const std::string key = platform::file_name_key(file.file.path);
        kept.insert(key);
        plan.has_game = plan.has_game || file.file.path == GAME_EXECUTABLE_NAME;
        const auto old = recorded.find(key);
        if (old == recorded.end() || !(*old->second == file.file) || faulty.count(key)) {
            plan.wanted.push_back(file.entry);
            plan.placed.push_back(file.file.path);
        }
    }
    for (const RecordedFile& file : installed.files) {
        if (!kept.count(platform::file_name_key(file.path))) {
            plan.removed.push_back(file.path);
        }
    }
    return plan;
}

// Whether the offer is the installed archive, as far as one can tell without its directory.
bool offer_is_installed(const ClientRecord& record, const Offer& offer) {
    return same_archive(record.archive, offer.identity) && !offer.identity.validator.empty() &&
           !record.archive.validator.empty();
}

RemoteArchive remote_of(const Offer& offer, StopToken stop, int attempts,
                        const std::function<void(const std::string&)>& status) {
    RemoteArchive archive;
    archive.url = offer.source.url;
    archive.mirrors = offer.source.mirrors;
    archive.length = offer.identity.length;
    archive.validator = offer.source.validator;
    archive.stop = std::move(stop);
    archive.attempts = attempts;
    archive.status = status;
    return archive;
}

std::string no_answer_in_time(std::chrono::milliseconds limit) {
    return fmt::format("the server gave no answer within {} s", (limit.count() + 999) / 1000);
}

// A question that failed is the player's to know about: they may be playing an old client.
UpdateCheck no_answer(std::string reason) {
    if (reason.empty()) {
        reason = "no answer";
    }
    get_logger()->warn("Could not check for updates: {}; playing with the installed client",
                       reason);
    return {UpdateAnswer::NO_ANSWER, 0, std::move(reason)};
}

UpdateCheck run_check(const std::string& url, const std::vector<std::string>& mirrors,
                      const fs::path& base_dir, std::string_view expected_sha256,
                      std::chrono::milliseconds limit, const StopToken& stop) {
    const std::optional<ClientRecord> record = read_client_record(base_dir);
    if (!record) {
        return {UpdateAnswer::NONE, 0};
    }
    // However the network behaves, the answer comes by the time limit: the start-up never
    // waits on a server that does not answer.
    StopSource deadline;
    const std::stop_callback stopped(stop, [&deadline] { deadline.request_stop(); });
    // The watch looks every 20 ms rather than waiting on a condition variable: under mingw's
    // thread library a wait woken by the stop token was seen to sleep through its wake-up, and
    // the question then outlived its limit by minutes.
    std::jthread watch([&deadline, limit](std::stop_token done) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done.stop_requested() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        deadline.request_stop();
    });
    const int timeout_seconds = std::max(1, static_cast<int>((limit.count() + 999) / 1000));
    const Offer offer =
        ask_for_offer(url, mirrors, expected_sha256, deadline.get_token(), timeout_seconds, 1, {});
    if (!offer.answered) {
        if (stop.stop_requested()) {
            return {UpdateAnswer::NO_ANSWER, 0};
        }
        return no_answer(deadline.stop_requested() ? no_answer_in_time(limit)
                                                   : offer.outcome.error);
    }
    const bool length_only = offer.identity.validator.empty() || record->archive.validator.empty();
    if (offer_is_installed(*record, offer) ||
        (length_only && same_archive(record->archive, offer.identity) && !offer.ranges)) {
        return {UpdateAnswer::NONE, 0};
    }
    UpdateCheck check{UpdateAnswer::AVAILABLE, offer.identity.length};
    if (offer.ranges) {
        const RemoteDirectory directory =
            fetch_remote_directory(remote_of(offer, deadline.get_token(), 1, {}));
        if (directory.answer == RemoteAnswer::FAILED && deadline.stop_requested()) {
            if (stop.stop_requested()) {
                return {UpdateAnswer::NO_ANSWER, 0};
            }
            return no_answer(no_answer_in_time(limit) + " about what the new client changes");
        }
        if (directory.answer == RemoteAnswer::READ) {
            const UpdatePlan plan =
                plan_update(*record, {}, directory.directory.entries, offer.identity);
            if (length_only && plan.wanted.empty() && plan.removed.empty()) {
                return {UpdateAnswer::NONE, 0};
            }
            check.download_bytes = remote_entries_size(directory.directory, plan.wanted);
        }
    }
    get_logger()->info("Update available: {} ({} bytes to fetch)", url, check.download_bytes);
    return check;
}

// An update that cannot go on: the outcome it ends with.
struct UpdateStop {
    Outcome outcome;
};

[[noreturn]] void stop_update(std::string message, std::string reason) {
    throw UpdateStop{Outcome::failed(std::move(message), std::move(reason))};
}

// What a change of the installed client is called in what it says: an update, or a repair
// (an update whose plan is the files found missing or damaged, when the server still offers the
// installed client).
struct ChangeWords {
    const char* failed;          // begins every failure's message
    const char* stopped;         // the message of a stop
    const char* stopped_reason;  // and what the player reads
    const char* files;           // what is unpacked and put in place
    const char* error_label;     // the log's label of an unexpected failure
    const char* noun;            // "the update could not be completed"
    // A repair that removed nothing says how many files it replaced; anything else, how many
    // are new or changed and how many went.
    bool counts_replaced;
};

constexpr ChangeWords UPDATE_WORDS{"Update failed",
                                   "Update stopped",
                                   "the update was stopped; the installed client is as it was",
                                   "new files",
                                   "Client update error",
                                   "update",
                                   false};
constexpr ChangeWords REPAIR_WORDS{"Repair failed",
                                   "Repair stopped",
                                   "the repair was stopped; the game folder is as it was",
                                   "repaired files",
                                   "Client repair error",
                                   "repair",
                                   true};

// The one flow that changes an installed client: plan from the record and the offered
// archive's directory, fetch by ranges or else whole, unpack, move in with a journal, record.
class ClientChange {
public:
    ClientChange(const std::string& url, const fs::path& base_dir, const ClientWorkReport& report,
                 const ClientRepairOptions& options, StopToken stop, const ChangeWords& words)
        : _url(url),
          _base_dir(base_dir),
          _report(report),
          _options(options),
          _stop(std::move(stop)),
          _words(words),
          _paths(client_staging_paths(base_dir)) {}

    Outcome run() {
        const std::optional<ClientRecord> record = read_client_record(_base_dir);
        if (!record) {
            fail(": no record of the installed client",
                 "the installer has no record of the client in this folder, so it cannot "
                 "tell which files are the game's. Install the client again");
        }
        _record = *record;
        const ClientHealth health = _options.read_every_file
                                        ? read_installed_files()
                                        : check_recorded_files(_base_dir, _record);
        begin(ClientStage::FETCHING, "Looking for a new client...");
        const Offer offer =
            ask_for_offer(_url, _options.mirrors, _options.expected_sha256, _stop,
                          DEFAULT_TIMEOUT_SECONDS, _options.attempts, _report.status);
        if (!offer.answered) {
            fail_fetch(offer.outcome);
        }
        if (_options.release) {
            check_offer_is_released(offer);
        }
        if (offer_is_installed(_record, offer) && health.whole()) {
            get_logger()->info("The installed client is the one the server offers");
            raise_recorded_release();
            return Outcome::ok();
        }
        prepare_staging();
        // Pieces prove each file but not the archive they came from: with a pinned digest
        // only the whole archive, checked against it, may change the client, and only then
        // may the new record name that digest.
        // A signed release names every file's digest: pieces checked against those are as
        // good as the whole archive checked against its own.
        const bool pinned = !_options.expected_sha256.empty() && !_options.release;
        if (pinned && offer.ranges) {
            get_logger()->info(
                "The client's digest is pinned; fetching the archive whole to check it");
        }
        if (pinned || !offer.ranges || !update_by_ranges(offer, health)) {
            update_from_whole_archive(offer, health);
        }
        return Outcome::ok();
    }

    void remove_staging() noexcept { remove_client_staging(_paths, _base_dir); }

private:
    ClientHealth read_installed_files() {
        begin(ClientStage::VERIFYING, "Checking game files...");
        std::optional<ClientHealth> health =
            verify_client_files(_base_dir, _record, _report.verify_progress, _stop);
        check_stop();
        if (!health) {
            fail(": the game files could not be checked",
                 "the installer could not read the game files; the log says why");
        }
        return std::move(*health);
    }

    void begin(ClientStage stage, const std::string& text) {
        get_logger()->info("{}", text);
        if (_report.stage_begins) {
            _report.stage_begins(stage, text);
        }
    }

    void check_stop() const {
        if (_stop.stop_requested()) {
            stop_update(_words.stopped, _words.stopped_reason);
        }
    }

    // Ends the change with a failure: `what` follows the change's own "... failed".
    [[noreturn]] void fail(const std::string& what, std::string reason) const {
        stop_update(_words.failed + what, std::move(reason));
    }

    [[noreturn]] void fail_fetch(const DownloadOutcome& outcome) const {
        check_stop();
        fail(": " + outcome.error, player_reason(outcome));
    }

    void prepare_staging() {
        try {
            prepare_client_staging(_paths, _base_dir);
        } catch (const std::runtime_error& failure) {
            fail(std::string(": ") + failure.what(),
                 "an earlier change of the client was interrupted and cannot be undone, "
                 "or the staging folder cannot be made; the log says why");
        }
    }

    const ReleaseArchive& released_client() const {
        const ReleaseArchive* archive = _options.release->archive(CLIENT_ARCHIVE_NAME);
        if (!archive) {
            fail(": the release manifest names no " + std::string(CLIENT_ARCHIVE_NAME),
                 NOT_THE_RELEASE);
        }
        return *archive;
    }

    // The server's answer about the archive's length already tells another archive than the
    // released one, before a byte of it is fetched.
    void check_offer_is_released(const Offer& offer) const {
        const ReleaseArchive& released = released_client();
        if (offer.identity.length != 0 && offer.identity.length != released.size) {
            fail(fmt::format(": {} does not match the release manifest: the server offers {} "
                             "bytes, the release {}",
                             CLIENT_ARCHIVE_NAME, offer.identity.length, released.size),
                 NOT_THE_RELEASE);
        }
    }

    // A later release of the very archive installed (signed again, say, before the last one
    // expired) changes no file, but the record must know it: the release number it keeps is
    // what an older release replayed is refused by.
    void raise_recorded_release() const {
        if (!_options.release || _record.release >= _options.release->release) {
            return;
        }
        ClientRecord raised = _record;
        try {
            raised.file_sha256 = release_digests(raised.files, released_client());
        } catch (const ReleaseMismatch& mismatch) {
            fail(std::string(": ") + mismatch.what(), NOT_THE_RELEASE);
        }
        raised.release = _options.release->release;
        const fs::path path = client_record_path(_base_dir);
        const fs::path fresh = _paths.staging / CLIENT_RECORD_NAME;
        fs::create_directories(_paths.staging);
        fs::remove(fresh);
        write_client_record(fresh, raised);
        fs::rename(fresh, path);
        get_logger()->info("The installed client is release {}", raised.release);
    }

    // The new record keeps the release's digests and number; an archive whose files are not
    // the release's ends the change before anything is unpacked.
    void take_release(UpdatePlan& plan) const {
        if (!_options.release) {
            return;
        }
        try {
            plan.record.file_sha256 = release_digests(plan.record.files, released_client());
        } catch (const ReleaseMismatch& mismatch) {
            fail(std::string(": ") + mismatch.what(), NOT_THE_RELEASE);
        }
        plan.record.release = _options.release->release;
    }

    // A fetched file of a signed release must have the release's digest before it is placed.
    void check_released_file(const UpdatePlan& plan, const std::string& path,
                             const fs::path& unpacked) const {
        if (!_options.release) {
            return;
        }
        const std::string& expected = plan.record.file_sha256.at(path);
        if (const std::string actual = file_sha256(unpacked); actual != expected) {
            fail(fmt::format(": {} does not match the release manifest: {} has SHA-256 {}, the "
                             "release {}",
                             CLIENT_ARCHIVE_NAME, path, actual, expected),
                 NOT_THE_RELEASE);
        }
    }

    void check_plan(const UpdatePlan& plan) const {
        if (!plan.has_game) {
            fail(": the new client holds no main.exe",
                 "the client archive holds no main.exe at its top. Tell support");
        }
        if (const std::string path = blocked_place(_base_dir, plan.placed); !path.empty()) {
            fail(": a folder stands where the file " + path + " belongs",
                 "the game folder holds a folder '" + path +
                     "' with files in it where the game needs a file. Move that folder "
                     "elsewhere, then update the game again");
        }
    }

    void unpack(platform::ReadOnlyFile& archive, const std::vector<ZipEntry>& entries,
                const std::vector<std::size_t>& order, const UpdatePlan& plan) {
        begin(ClientStage::UNPACKING, std::string("Unpacking the ") + _words.files + "...");
        std::vector<const ZipEntry*> unpacked;
        for (std::size_t i = 0; i < plan.placed.size(); ++i) {
            unpacked.push_back(&entries[order[i]]);
        }
        fs::create_directories(_paths.incoming);
        if (const std::string shortage = room_shortage(unpacked, _paths.incoming);
            !shortage.empty()) {
            fail(": Not enough disk space: " + shortage,
                 std::string("there is not enough free space to unpack the ") + _words.files +
                     ": " + shortage + ". Free some space on that disk and try again");
        }
        for (std::size_t i = 0; i < plan.placed.size(); ++i) {
            const fs::path destination = _paths.incoming / utf8_to_path(plan.placed[i]);
            if (!unpack_entry_to(archive, entries[order[i]], destination, _stop)) {
                check_stop();
            }
            check_released_file(plan, plan.placed[i], destination);
            if (_report.progress) {
                _report.progress(static_cast<std::int64_t>(i + 1),
                                 static_cast<std::int64_t>(plan.placed.size()));
            }
        }
    }

    void place(const UpdatePlan& plan) {
        write_client_record(_paths.incoming / CLIENT_RECORD_NAME, plan.record);
        begin(ClientStage::PLACING, "Putting the new client in place...");
        ClientPatch patch;
        patch.placed = plan.placed;
        patch.removed = plan.removed;
        patch.new_record = true;
        apply_client_patch(_base_dir, _paths.incoming, _paths.replaced, _paths.journal, patch);
        if (_words.counts_replaced && plan.removed.empty()) {
            get_logger()->info("Client repaired: {} files replaced", plan.placed.size());
        } else {
            get_logger()->info("Client updated: {} files new or changed, {} removed",
                               plan.placed.size(), plan.removed.size());
        }
    }

    // False when the server turns out to give no pieces of the offered archive after all.
    bool update_by_ranges(const Offer& offer, const ClientHealth& health) {
        RemoteArchive archive = remote_of(offer, _stop, _options.attempts, _report.status);
        const RemoteDirectory directory = fetch_remote_directory(archive);
        if (directory.answer == RemoteAnswer::FAILED) {
            fail_fetch(directory.outcome);
        }
        if (directory.answer == RemoteAnswer::NO_RANGES) {
            return false;
        }
        UpdatePlan plan = plan_update(_record, health, directory.directory.entries, offer.identity);
        check_plan(plan);
        take_release(plan);
        get_logger()->info("Fetching {} bytes of {} for {} new or changed files",
                           remote_entries_size(directory.directory, plan.wanted), _url,
                           plan.wanted.size());
        // First from the address that sent the directory, of the version it named.
        static_cast<TransferRequest&>(archive) =
            starting_at(archive, directory.address, directory.validator);
        const FetchedEntries fetched = fetch_remote_entries(
            archive, directory.directory, plan.wanted, _paths.pieces, _report.progress);
        if (fetched.answer == RemoteAnswer::FAILED) {
            fail_fetch(fetched.outcome);
        }
        if (fetched.answer == RemoteAnswer::NO_RANGES) {
            return false;
        }
        {
            platform::ReadOnlyFile pieces(_paths.pieces, platform::FileReading::OWN);
            std::vector<std::size_t> order(fetched.entries.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                order[i] = i;
            }
            unpack(pieces, fetched.entries, order, plan);
        }
        place(plan);
        return true;
    }

    void update_from_whole_archive(const Offer& offer, const ClientHealth& health) {
        begin(ClientStage::FETCHING, "Downloading the client...");
        client_setup::ClientDownloadOptions download_options;
        download_options.attempts = _options.attempts;
        download_options.mirrors = _options.mirrors;
        download_options.connections = _options.connections;
        download_options.status = _report.status;
        download_options.release = _options.release;
        const Outcome fetched = client_setup::download_client(
            _url, _base_dir, _report.progress, _options.expected_sha256, _stop, download_options);
        if (!fetched.success) {
            check_stop();
            // The words of the install's download step: install-client updates an installed
            // client, and its callers read one message for a failed download.
            stop_update("Download failed: " + fetched.error, fetched.reason);
        }
        const fs::path archive_path = _base_dir / CLIENT_ARCHIVE_NAME;
        ArchiveIdentity identity = offer.identity;
        identity.length = fs::file_size(archive_path);
        UpdatePlan plan;
        {
            platform::ReadOnlyFile archive(archive_path, platform::FileReading::OWN);
            ZipDirectory directory = read_zip_directory(archive);
            locate_entry_data(archive, directory);
            plan = plan_update(_record, health, directory.entries, identity);
            check_plan(plan);
            take_release(plan);
            unpack(archive, directory.entries, plan.wanted, plan);
        }
        place(plan);
        client_setup::cleanup_client_zip(_base_dir);
    }

    const std::string& _url;
    const fs::path& _base_dir;
    const ClientWorkReport& _report;
    const ClientRepairOptions& _options;
    StopToken _stop;
    const ChangeWords& _words;
    ClientStagingPaths _paths;
    ClientRecord _record;
};

}  // namespace

UpdateCheck check_for_update(const std::string& url, const fs::path& base_dir,
                             std::string_view expected_sha256, std::chrono::milliseconds limit,
                             StopToken stop, const std::vector<std::string>& mirrors) {
    try {
        return run_check(url, mirrors, base_dir, expected_sha256, limit, stop);
    } catch (...) {
        log_exception("Could not ask whether a new client is offered");
        return {UpdateAnswer::NO_ANSWER, 0, "an unexpected failure"};
    }
}

namespace {

Outcome change_client(const std::string& url, const fs::path& base_dir,
                      const ClientWorkReport& report, const ClientRepairOptions& options,
                      StopToken stop, const ChangeWords& words) {
    ClientChange change(url, base_dir, report, options, std::move(stop), words);
    Outcome outcome;
    try {
        outcome = change.run();
    } catch (const UpdateStop& stopped) {
        outcome = stopped.outcome;
    } catch (const fs::filesystem_error& failure) {
        const std::string description = describe_file_error(failure);
        // A disk that filled up meanwhile (another program wrote to it) is named as such.
        const std::string reason =
            failure.code() == std::errc::no_space_on_device
                ? "the disk filled up: " + format_size(free_space_in(base_dir)) + " free in " +
                      path_to_utf8(base_dir) +
                      ". Free some space on that disk and try again; the game folder is as it was"
                : std::string("the ") + words.files +
                      " could not be put in place; the game folder is as it was. " + description;
        outcome = Outcome::failed(std::string(words.failed) + ": " + description, reason);
    } catch (...) {
        log_exception(words.error_label);
        const std::string description = describe_failure(std::current_exception()).description;
        outcome = Outcome::failed(
            std::string(words.failed) + ": " + description,
            std::string("the ") + words.noun + " could not be completed; the log says why");
    }
    if (!outcome.success) {
        get_logger()->error("{}", outcome.error);
        client_setup::cleanup_client_zip(base_dir);
    }
    change.remove_staging();
    return outcome;
}

}  // namespace

Outcome update_client(const std::string& url, const fs::path& base_dir,
                      const ClientWorkReport& report, const ClientRepairOptions& options,
                      StopToken stop) {
    get_logger()->info("Updating the client in {} from {}", path_to_utf8(base_dir), url);
    return change_client(url, base_dir, report, options, std::move(stop), UPDATE_WORDS);
}

Outcome repair_client(const std::string& url, const fs::path& base_dir,
                      const ClientWorkReport& report, const ClientRepairOptions& options,
                      StopToken stop) {
    get_logger()->info("Repairing the client in {} from {}", path_to_utf8(base_dir), url);
    ClientRepairOptions repair = options;
    repair.read_every_file = true;
    return change_client(url, base_dir, report, repair, std::move(stop), REPAIR_WORDS);
}

}  // namespace vireth
