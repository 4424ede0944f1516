// The download half of the downloader module: one file fetched over HTTPS, tried again where a
// fault may pass, continued from what an earlier try or run kept.

#include "engine/transfer/downloader.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/logger.h"
#include "engine/core/seam.h"
#include "engine/core/utf8.h"
#include "engine/transfer/archive_offer.h"
#include "engine/transfer/background_hasher.h"
#include "engine/transfer/download_events.h"
#include "engine/transfer/download_room.h"
#include "engine/transfer/http_transfer.h"
#include "engine/transfer/kept_download.h"
#include "engine/transfer/local_archive.h"
#include "engine/transfer/mirror_rotation.h"
#include "engine/transfer/parallel_download.h"
#include "engine/transfer/partial_download.h"
#include "engine/transfer/resume_record.h"
#include "engine/transfer/retry_policy.h"
#include "engine/transfer/sha256_hasher.h"
#include "platform/ascii_case.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

// How far a body of unannounced length grows between two looks at the free space: seldom
// enough to cost nothing, and small beside the reserve, which also takes up the little the
// file writer still holds in memory.
constexpr std::int64_t FREE_SPACE_CHECK_INTERVAL = 4 * 1024 * 1024;

// A kept part is read back through this much memory when its digest must be rebuilt.
constexpr std::size_t REHASH_BLOCK_SIZE = 1 << 20;

fs::path folder_of(const fs::path& dest_path) {
    return dest_path.has_parent_path() ? dest_path.parent_path() : fs::path(".");
}

// The body of one download across its tries: the kept part on disk, its digest, the file's
// length and version, and the record that lets a later run continue it.
class DownloadBody final : public BodyTarget {
public:
    explicit DownloadBody(const DownloadRequest& request) : _request(request) {}

    // Takes up the part an earlier run kept for this URL and destination, when its record
    // says so; anything else kept there goes. Whether the first try continues it.
    bool take_up_earlier_part() {
        const fs::path partial = partial_download_path(_request.destination);
        const std::optional<ResumeRecord> record = read_resume_record(_request.destination);
        if (!record || record->url != _request.url || !platform::is_regular_file_itself(partial)) {
            discard_kept();
            return false;
        }
        // Whoever can write the game folder can leave a part and a record there; only the
        // digest of the finished file can tell such bytes from the installer's own, so without
        // one the download starts again from the first byte, unless the installer kept the part
        // itself (a pause in this run, or an earlier run of this user's) and its bytes still
        // have the digest they had then.
        const bool digest_configured = !_request.expected_sha256.empty();
        const std::optional<std::string> kept_digest =
            digest_configured ? std::nullopt : digest_of_part_kept_here(partial);
        if (!digest_configured && !kept_digest) {
            log_not_continued(partial);
            discard_kept();
            return false;
        }
        // The kept bytes are read for the digest before the part is opened to be continued:
        // Windows lets no one read a file that this process holds open for appending.
        std::uint64_t hashed = 0;
        try {
            std::optional<Sha256Hasher> check;
            if (kept_digest) {
                check.emplace();
            }
            hashed = rehash_kept_bytes(partial, check ? &*check : nullptr);
            if (check && check->hex_digest() != *kept_digest) {
                // Someone else's bytes, written over the part the installer kept.
                get_logger()->info(
                    "Not continuing {}: its bytes are not those the installer "
                    "kept; downloading from the start",
                    path_to_utf8(partial));
                discard_kept();
                return false;
            }
            _partial.emplace(partial, PartialDownload::Continue{});
        } catch (const fs::filesystem_error& refused) {
            // A second name of a file elsewhere, say: removing this name leaves that file be.
            get_logger()->warn("Not continuing {}: {}", path_to_utf8(partial),
                               describe_file_error(refused));
            discard_kept();
            return false;
        }
        _stored = static_cast<std::int64_t>(_partial->kept_bytes());
        const bool changed_meanwhile = hashed != _partial->kept_bytes();
        if ((record->length > 0 && _stored > record->length) || changed_meanwhile) {
            discard_kept();
            return false;
        }
        _validator = record->validator;
        _validator_address = record->validator_url.empty() ? _request.url : record->validator_url;
        _total = record->length;
        get_logger()->info("Resuming the download kept from an earlier run at {}",
                           amount_text(_stored, _total));
        return true;
    }

    // Whether the next try continues the bytes stored so far: only when the file's version is
    // known (without it, a piece of another version could be spliced on); else the kept bytes
    // go.
    bool can_continue() {
        if (_stored > 0 && !_validator.empty() && _partial) {
            return true;
        }
        restart();
        return false;
    }

    // What a try asks `address` for: when `continuing`, the rest of the file from the bytes
    // stored so far, of their version; else the whole file. The download's own fields stay
    // behind: the try needs none of them.
    TransferRequest try_request(bool continuing, const std::string& address) {
        TransferRequest attempt = _request;
        attempt.url = address;
        _asking = address;
        _by_length = false;
        if (continuing) {
            attempt.range = ByteRange{static_cast<std::uint64_t>(_stored), std::nullopt};
            // Another host names the file by a version of its own, and would answer If-Range
            // with the kept bytes' version by sending the whole file again. With a digest,
            // which refuses a splice of two files once the whole has arrived, the rest is
            // taken from there when its length is the file's; without one, only a host that
            // names the very same version continues the kept bytes.
            _by_length =
                address != _validator_address && !_request.expected_sha256.empty() && _total > 0;
            attempt.validator = _by_length ? std::string() : _validator;
        }
        return attempt;
    }

    // The last try's answer was a range of a file of another length, from a host asked for the
    // rest by length alone: that host holds another file, and the kept bytes cannot go on
    // with it.
    bool other_file() const { return _other_file; }

    // The kept bytes cannot be continued: the next try starts the file again.
    void restart() {
        _partial.reset();  // its destructor removes the temporary
        _hasher.reset();
        _stored = 0;
        _other_file = false;
        forget_kept_part();
    }

    bool begin_body(const ResponseFacts& facts, DownloadOutcome& outcome) override {
        if (facts.status == 206) {
            const std::int64_t total = facts.content_range->total.value_or(0);
            if (_by_length && total != _total) {
                _other_file = true;
                outcome.failure = DownloadFailure::CONTENT;
                outcome.passing = true;
                outcome.error = fmt::format(
                    "Content error: {} holds a file of {} bytes, not the {} bytes begun", _asking,
                    format_thousands(total), format_thousands(_total));
                return false;
            }
            _total = total;
            get_logger()->info("Download size: {} bytes ({:.2f} MB)", format_thousands(_total),
                               static_cast<double>(_total) / 1048576.0);
            if (_by_length) {
                get_logger()->info(
                    "Resuming at {} from {}, by the file's length: the digest checks the whole",
                    amount_text(_stored, _total), _asking);
            } else {
                get_logger()->info("Resuming at {}", amount_text(_stored, _total));
            }
        } else {
            // A whole file: either the first answer, or the server has no ranges or the file
            // changed since the kept bytes came. Those go.
            if (_stored > 0) {
                get_logger()->info("The server sent the whole file again; starting from zero");
            }
            restart();
            _total = facts.content_length.value_or(0);
            get_logger()->info("Download size: {} bytes ({:.2f} MB)", format_thousands(_total),
                               static_cast<double>(_total) / 1048576.0);
        }
        _total_known = facts.status == 206 ? facts.content_range->total.has_value()
                                           : facts.content_length.has_value();
        _validator = facts.validator;
        _validator_address = _asking;
        return has_room(outcome) && open_partial(outcome) && record_for_resuming(outcome);
    }

    bool take(const char* data, std::size_t size, DownloadOutcome& outcome) override {
        if (!keeps_the_reserve(outcome)) {
            return false;
        }
        try {
            _partial->write(data, size);
        } catch (const fs::filesystem_error& error) {
            fail_on_disk(outcome, describe_file_error(error));
            return false;
        }
        if (_hasher) {
            _hasher->update(data, size);
        }
        _stored += static_cast<std::int64_t>(size);
        report_progress();
        return true;
    }

    // A try ended as libcurl saw it, complete: the file must have the length announced and the
    // digest asked for before it takes the destination's name.
    void finish(DownloadOutcome& outcome) {
        try {
            _partial->close();
        } catch (const fs::filesystem_error& error) {
            fail_on_disk(outcome, describe_file_error(error));
            return;
        }
        // libcurl reports a body cut short of an announced length as a failure, except where
        // the body is chunked and the length merely announced; either way it is not complete.
        if (_total_known && _stored != _total) {
            get_logger()->warn("Size mismatch: expected {}, got {}", _total, _stored);
            outcome.failure = DownloadFailure::CONTENT;
            outcome.passing = _stored < _total;
            outcome.error = fmt::format(
                "Content error: the server sent {} of the announced {} bytes", _stored, _total);
            reopen_for_resuming();
            return;
        }
        log_download_complete(_request.destination, _stored);
        outcome.sha256 = digest_so_far();
        if (!_request.expected_sha256.empty()) {
            const std::string expected = platform::ascii_lower_case(_request.expected_sha256);
            const std::string& actual = outcome.sha256;
            if (expected != actual) {
                outcome.failure = DownloadFailure::CONTENT;
                outcome.error =
                    fmt::format("SHA-256 mismatch: expected {}, got {}", expected, actual);
                return;
            }
        }
        try {
            _partial->place(_request.destination);
        } catch (const fs::filesystem_error& error) {
            fail_on_disk(outcome, describe_file_error(error));
            return;
        }
        _partial.reset();
        forget_kept_part();
    }

    // A stop, or a fault given up on that may pass later: the part stays with its record when
    // it can be continued, and goes otherwise.
    void keep_for_later() {
        if (_partial && _stored > 0 && !_validator.empty()) {
            try {
                _partial->close();
                _partial->keep_for_resuming();
                const fs::path kept = _partial->path();
                _partial.reset();
                // The digest of the kept bytes lets this run continue them without a
                // configured one (a pause).
                remember_part_kept_here(kept, digest_so_far());
                get_logger()->info("Keeping {} to continue the download later",
                                   amount_text(_stored, _total));
                return;
            } catch (const fs::filesystem_error& error) {
                get_logger()->warn("Could not keep the partial download: {}",
                                   describe_file_error(error));
            }
        }
        discard_kept();
    }

    // Nothing of this download stays: no partial, no record.
    void discard_kept() {
        if (_partial) {
            _partial.reset();
        } else {
            remove_file_or_link(partial_download_path(_request.destination));
        }
        _hasher.reset();
        _stored = 0;
        forget_kept_part();
    }

    // The part's record and its digest go with it.
    void forget_kept_part() {
        remove_resume_record(_request.destination);
        remember_part_kept_here(partial_download_path(_request.destination), {});
    }

    // The part taken up holds the whole file its record names: nothing is left to fetch once
    // the server confirms that file is still the one it offers.
    bool kept_whole() const { return _partial && _stored > 0 && _stored == _total; }

    // The kept whole part is the server's file: it takes the destination's name as a finished
    // body does, after its digest test.
    void finish_kept(DownloadOutcome& outcome) {
        _total_known = true;
        report_progress();
        finish(outcome);
    }

    // How many of the bytes kept so far belong to the file the server now offers, and so need
    // not come again. An offer from another host than the one that named the kept bytes'
    // version is held to the length alone where the digest checks the whole (try_request).
    std::int64_t kept_of(const ArchiveOffer& offer) const {
        if (!_partial || _total != offer.length) {
            return 0;
        }
        const bool same_version = !_validator.empty() && _validator == offer.validator;
        const bool by_length =
            offer.address != _validator_address && !_request.expected_sha256.empty() && _total > 0;
        return same_version || by_length ? _stored : 0;
    }

    std::int64_t stored() const { return _stored; }
    std::int64_t total() const { return _total; }
    const std::string& validator() const { return _validator; }
    const std::string& validator_address() const { return _validator_address; }

private:
    // With the length known, a volume that cannot take what is still to come is refused before
    // the first byte of it: a full disk is named now, not found when it is full.
    bool has_room(DownloadOutcome& outcome) {
        if (!_total_known) {
            return true;
        }
        const std::int64_t needed = _total - _stored;
        const std::uintmax_t available = free_space_in(folder_of(_request.destination));
        if (needed <= 0 || available >= static_cast<std::uintmax_t>(needed)) {
            return true;
        }
        outcome.failure = DownloadFailure::DISK;
        outcome.error = space_shortage_text(static_cast<std::uint64_t>(needed),
                                            folder_of(_request.destination), available);
        return false;
    }

    bool open_partial(DownloadOutcome& outcome) {
        if (_partial) {
            report_progress();  // the kept bytes, at once: the bar continues where it stood
            return true;
        }
        try {
            _partial.emplace(partial_download_path(_request.destination));
        } catch (const fs::filesystem_error& error) {
            fail_on_disk(outcome, describe_file_error(error));
            return false;
        }
        // Also without a configured digest: a part kept for a pause is known by its digest.
        _hasher.emplace();
        return true;
    }

    // Written before the body, so that even a killed installer leaves a part the next run can
    // continue.
    bool record_for_resuming(DownloadOutcome& outcome) {
        if (_validator.empty()) {
            remove_resume_record(_request.destination);
            return true;
        }
        try {
            // The record names the file by its main address, as the next run asks for it.
            const std::string named_by =
                _validator_address == _request.url ? std::string() : _validator_address;
            write_resume_record(_request.destination, {_request.url, _validator, _total, named_by});
        } catch (const fs::filesystem_error& error) {
            fail_on_disk(outcome, describe_file_error(error));
            return false;
        }
        return true;
    }

    // A body of unannounced length may grow only while its volume keeps the reserve free.
    bool keeps_the_reserve(DownloadOutcome& outcome) {
        if (_total_known || _stored < _next_space_check) {
            return true;
        }
        _next_space_check = _stored + FREE_SPACE_CHECK_INTERVAL;
        const std::uintmax_t available = free_space_in(folder_of(_request.destination));
        if (available >= FREE_SPACE_RESERVE + FREE_SPACE_CHECK_INTERVAL) {
            return true;
        }
        fail_on_disk(outcome, fmt::format("the server announced no length, and going on would "
                                          "leave less than {} MiB free: {}",
                                          FREE_SPACE_RESERVE / (1024 * 1024),
                                          path_to_utf8(folder_of(_request.destination))));
        return false;
    }

    void fail_on_disk(DownloadOutcome& outcome, const std::string& description) {
        outcome.failure = DownloadFailure::DISK;
        outcome.error = "File write error: " + description;
    }

    // A short body's file was closed to be measured; the next try continues it.
    void reopen_for_resuming() {
        const fs::path partial = _partial->path();
        _partial->keep_for_resuming();
        _partial.reset();
        try {
            _partial.emplace(partial, PartialDownload::Continue{});
        } catch (const fs::filesystem_error&) {
            restart();
        }
    }

    // A part kept by an earlier run is read once, so that the digest covers the whole file.
    // Returns the number of bytes read.
    static void log_not_continued(const fs::path& partial) {
        get_logger()->info(
            "Not continuing {} left by an earlier run: without a configured "
            "digest its bytes cannot be checked; downloading from the start",
            path_to_utf8(partial));
    }

    // The digest of the bytes stored so far, which ends the hasher; empty when it cannot be
    // had.
    std::string digest_so_far() noexcept {
        std::string digest;
        try {
            if (_hasher) {
                digest = _hasher->hex_digest();
            }
        } catch (const std::exception& failure) {
            get_logger()->warn("Could not digest the kept part: {}", failure.what());
        }
        _hasher.reset();
        return digest;
    }

    // `check`, when given, is fed the same bytes.
    std::uint64_t rehash_kept_bytes(const fs::path& partial, Sha256Hasher* check) {
        _hasher.emplace();
        platform::ReadOnlyFile kept(partial, platform::FileReading::OWN);
        std::vector<char> block(REHASH_BLOCK_SIZE);
        std::uint64_t offset = 0;
        while (const std::size_t count = kept.read_at(offset, block.data(), block.size())) {
            _hasher->update(block.data(), count);
            if (check) {
                check->update(block.data(), count);
            }
            offset += count;
        }
        return offset;
    }

    void report_progress() {
        if (_request.progress) {
            _request.progress(_stored, _total);
        }
    }

    const DownloadRequest& _request;
    std::optional<PartialDownload> _partial;
    std::optional<BackgroundHasher> _hasher;
    std::int64_t _stored = 0;
    std::int64_t _total = 0;
    bool _total_known = false;
    std::string _validator;
    // The address that named `_validator`, and the one the current try asks.
    std::string _validator_address = _request.url;
    std::string _asking = _request.url;
    // The current try asks for the rest by its length alone (try_request).
    bool _by_length = false;
    bool _other_file = false;
    std::int64_t _next_space_check = 0;
};

enum class BeforeBody {
    FETCH,     // the body is to be fetched
    FINISHED,  // the kept part was the whole file: the outcome says how its placing went
    REFUSED,   // the outcome says why
};

// What the server is asked before the body, where the download must know more than the body's
// own answer tells: whether a part kept whole is still its file, and whether the archive and
// what it unpacks to fit.
// `asked`: the server's answer already in, when the download in parts asked it.
BeforeBody ask_before_body(const DownloadRequest& request, DownloadBody& body,
                           DownloadOutcome& outcome, std::optional<ArchiveOffer> asked = {}) {
    const bool wants_room = !request.unpack_folder.empty();
    if (!wants_room && !body.kept_whole()) {
        return BeforeBody::FETCH;
    }
    const bool with_unpacked_size = wants_room && !body.kept_whole();
    ArchiveOffer offer;
    if (asked) {
        offer = std::move(*asked);
        if (with_unpacked_size) {
            add_unpacked_size(request, offer);
        }
    } else {
        offer = ask_about_archive(request, with_unpacked_size);
    }
    if (offer.answer == OfferAnswer::FAILED) {
        outcome = offer.outcome;
        return BeforeBody::REFUSED;
    }
    if (body.kept_whole()) {
        if (body.kept_of(offer) > 0) {
            get_logger()->info(
                "The part kept from an earlier run is the whole file; not "
                "fetching it again");
            body.finish_kept(outcome);
            return BeforeBody::FINISHED;
        }
        get_logger()->info("The server offers another file than the one kept; downloading it");
        body.restart();
        if (!wants_room) {
            return BeforeBody::FETCH;
        }
        return ask_before_body(request, body, outcome);
    }
    if (offer.length <= 0) {
        return BeforeBody::FETCH;  // the body's own answer and the reserve watch over it
    }
    if (const std::string shortage = room_shortage_before(request, offer, body.kept_of(offer));
        !shortage.empty()) {
        outcome.failure = DownloadFailure::DISK;
        outcome.error = shortage;
        return BeforeBody::REFUSED;
    }
    return BeforeBody::FETCH;
}

void check_request(const DownloadRequest& request) {
    // The kept part decides which bytes a try asks for, and the server's answer which version
    // they belong to; a caller's range or version would have the download store less than the
    // file, or refuse it for a reason nobody reads.
    if (request.range || !request.validator.empty()) {
        throw std::invalid_argument("a whole download takes no range or version of its own");
    }
    if (request.chunk_size <= 0) {
        throw std::invalid_argument(
            fmt::format("chunk_size must be positive, got {}", request.chunk_size));
    }
    if (request.timeout_seconds <= 0) {
        throw std::invalid_argument(
            fmt::format("timeout must be positive, got {}", request.timeout_seconds));
    }
}

// The log's WARNING for a try that failed and is followed by another: with mirrors, it names
// the address the try asked and the one the next try asks.
void log_failed_try(const DownloadOutcome& outcome, const NextTry& next, int attempt,
                    int failed_in_a_row, int tries, const MirrorRotation& rotation) {
    const double wait = std::chrono::duration<double>(next.wait).count();
    const std::string from = rotation.from_text(outcome.address);
    const std::string next_from = rotation.from_text(rotation.address());
    if (next.went_further) {
        get_logger()->warn(
            "Download attempt {} of {}{} failed: {}; it took the file further, so trying again "
            "at once{}",
            failed_in_a_row, tries, from, outcome.error, next_from);
    } else if (rotation.moved_at_once()) {
        get_logger()->warn("Download attempt {} of {}{} failed: {}; trying again at once{}",
                           failed_in_a_row, tries, from, outcome.error, next_from);
    } else if (next.waiting_for_network && rotation.moved()) {
        get_logger()->warn(
            "Download attempt {}{} failed: {}; the server cannot be reached: trying again in "
            "{:.1f} s{}",
            attempt, from, outcome.error, wait, next_from);
    } else if (next.waiting_for_network) {
        get_logger()->warn(
            "Download attempt {}{} failed: {}; the server cannot be reached, waiting for the "
            "network: trying again in {:.1f} s{}",
            attempt, from, outcome.error, wait, next_from);
    } else {
        get_logger()->warn("Download attempt {} of {}{} failed: {}; trying again in {:.1f} s{}",
                           failed_in_a_row, tries, from, outcome.error, wait, next_from);
    }
}

void run_download(const DownloadRequest& request, DownloadOutcome& outcome) {
    check_request(request);
    std::optional<ArchiveOffer> asked;
    if (download_in_parts(request, outcome, asked) == PartsEnd::DONE) {
        return;
    }
    MirrorRotation rotation(request);
    const int tries = rotation.tries();
    DownloadBody body(request);
    bool continuing = body.take_up_earlier_part();
    switch (ask_before_body(request, body, outcome, std::move(asked))) {
        case BeforeBody::FETCH:
            continuing = continuing && body.stored() > 0;
            break;
        case BeforeBody::FINISHED:
            outcome.received = body.stored();
            outcome.announced = body.total();
            if (outcome.success()) {
                outcome.validator = body.validator();
                outcome.address = body.validator_address();
            }
            return;
        case BeforeBody::REFUSED:
            // A part kept from before stays for when there is room, or the server answers.
            if (outcome.failure == DownloadFailure::STOPPED || outcome.passing ||
                outcome.failure == DownloadFailure::DISK) {
                body.keep_for_later();
            } else {
                body.discard_kept();
            }
            outcome.received = body.stored();
            outcome.announced = body.total();
            return;
    }
    // The tries and waits count only the tries that failed in a row without taking the file
    // further: a long download over a connection that breaks now and then is neither given up
    // on nor slowed by ever longer waits, while a server that refuses, stalls or starts again
    // from the first byte each time still is.
    TryCount count{tries, 0, body.stored()};
    count.network_budget = request.network_wait_budget;
    for (int attempt = 1;; ++attempt) {
        const std::string address = rotation.address();
        const TryEnd end = run_try(body.try_request(continuing, address),
                                   static_cast<std::size_t>(request.chunk_size), body);
        outcome = end.outcome;
        outcome.tries = attempt;
        outcome.address = address;
        if (outcome.success()) {
            body.finish(outcome);
        }
        outcome.received = body.stored();
        outcome.announced = body.total();
        if (outcome.success()) {
            outcome.validator = body.validator();
            if (rotation.has_mirrors()) {
                get_logger()->info("Downloaded from {}", address);
            }
            return;
        }
        if (outcome.failure == DownloadFailure::STOPPED) {
            body.keep_for_later();
            return;
        }
        const int failed_in_a_row = count.failed_in_a_row + 1;
        const NextTry next =
            rotation.after_failure(outcome, body.stored(), end.range_refused,
                                   end.retry_after_seconds, request.first_retry_wait, count);
        if (next.give_up) {
            if (outcome.passing) {
                body.keep_for_later();
            } else {
                body.discard_kept();
            }
            return;
        }
        log_failed_try(outcome, next, attempt, failed_in_a_row, tries, rotation);
        if (end.range_refused || body.other_file()) {
            body.restart();
            continuing = false;
        } else {
            continuing = body.can_continue();
        }
        const bool waited =
            next.went_further || rotation.moved_at_once() ||
            wait_telling_status(next.wait, request.stop, request.status, outcome,
                                next.waiting_for_network ? 0 : failed_in_a_row + 1, tries);
        if (!waited) {
            outcome.failure = DownloadFailure::STOPPED;
            outcome.error.clear();
            body.keep_for_later();
            return;
        }
    }
}

// The log's account of a download that did not succeed: a stop is the player's own choice and
// no error; a failure names its class, and how far the transfer had come.
void log_download_end(const DownloadRequest& request, const DownloadOutcome& outcome) {
    const std::string amount = amount_text(outcome.received, outcome.announced);
    if (outcome.failure == DownloadFailure::STOPPED) {
        get_logger()->info("Download cancelled: {} ({} received)", request.url, amount);
        return;
    }
    log_download_error(request.url, outcome.error);
    if (outcome.tries > 1) {
        get_logger()->error("Received {} in {:.1f} s, in {} tries", amount, outcome.seconds,
                            outcome.tries);
    } else {
        get_logger()->error("Received {} in {:.1f} s", amount, outcome.seconds);
    }
}

}  // namespace

DownloadOutcome download(const DownloadRequest& request) {
    if (!request.local_file.empty()) {
        return copy_local_archive(request.local_file, request);
    }
    DownloadOutcome outcome;
    const auto started = std::chrono::steady_clock::now();
    try {
        log_download_start(request.url, request.destination);
        run_download(request, outcome);
    } catch (...) {
        log_exception("Unexpected download error");
        outcome.failure = DownloadFailure::UNEXPECTED;
        outcome.error = describe_failure(std::current_exception()).description;
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!outcome.success() && outcome.failure != DownloadFailure::UNEXPECTED) {
        log_download_end(request, outcome);
    }
    return outcome;
}

bool keep_downloaded_archive(const fs::path& destination, const std::string& url,
                             const DownloadOutcome& fetched, std::string_view expected_sha256) {
    try {
        const char* why_not = nullptr;
        if (expected_sha256.empty() && fetched.sha256.empty()) {
            why_not =
                "without its digest, a later download could not tell its bytes from planted "
                "ones";
        } else if (fetched.validator.empty() || fetched.announced <= 0) {
            why_not = "no version and length of it are known to hold a later download to";
        } else if (!platform::is_regular_file_itself(destination)) {
            why_not = "it is not a file of the download's own";
        }
        if (why_not) {
            get_logger()->info("Not keeping {}: {}", path_to_utf8(destination), why_not);
            remove_file_or_link(destination);
            return false;
        }
        const fs::path partial = partial_download_path(destination);
        remove_file_or_link(partial);
        fs::rename(destination, partial);
        const std::string named_by =
            fetched.address.empty() || fetched.address == url ? std::string() : fetched.address;
        write_resume_record(destination, {url, fetched.validator, fetched.announced, named_by});
        if (!fetched.sha256.empty()) {
            // Known as the installer's own at the next try, digest configured or not.
            remember_part_kept_here(partial, fetched.sha256);
        }
        get_logger()->info(
            "Keeping {} as {} to unpack it once there is room, without "
            "downloading it again",
            path_to_utf8(destination), path_to_utf8(partial));
        return true;
    } catch (...) {
        get_logger()->warn("Could not keep {}: {}", path_to_utf8(destination),
                           describe_failure(std::current_exception()).description);
        std::error_code ignored;
        fs::remove(destination, ignored);  // a link as a link
        return false;
    }
}

bool download_file(const std::string& url, const fs::path& dest_path,
                   const ProgressCallback& progress_callback, std::int64_t chunk_size, int timeout,
                   std::string_view expected_sha256, StopToken stop) {
    DownloadRequest request;
    request.url = url;
    request.destination = dest_path;
    request.expected_sha256 = std::string(expected_sha256);
    request.progress = progress_callback;
    request.stop = std::move(stop);
    request.timeout_seconds = timeout;
    request.chunk_size = chunk_size;
    return download(request).success();
}

}  // namespace vireth
