#include "engine/transfer/parallel_download.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/core/file_writer.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/transfer/archive_offer.h"
#include "engine/transfer/download_events.h"
#include "engine/transfer/download_room.h"
#include "engine/transfer/kept_download.h"
#include "engine/transfer/mirror_rotation.h"
#include "engine/transfer/partial_names.h"
#include "engine/transfer/piece_download.h"
#include "engine/transfer/resume_record.h"
#include "engine/transfer/sha256_hasher.h"
#include "platform/ascii_case.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

// The digest reads the file back in blocks of this much, mostly from the page cache the
// pieces were just written to.
constexpr std::int64_t DIGEST_BLOCK_SIZE = 1 << 20;

// Bytes [first, end) of the file, `written` of them from `first` on already in the part.
struct Piece {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t written = 0;
    bool handed_out = false;

    bool whole() const { return first + written == end; }
};

// The pieces of a file of `length` bytes: what the part holds as it is, and the gaps between,
// cut where a multiple of DOWNLOAD_PIECE_SIZE falls, so that a piece a stop left half done
// is continued as the rest of that piece.
std::vector<Piece> plan_pieces(std::int64_t length, const std::vector<KeptSpan>& kept) {
    std::vector<Piece> pieces;
    std::int64_t at = 0;
    const auto add_gap_to = [&](std::int64_t end) {
        while (at < end) {
            const std::int64_t boundary = (at / DOWNLOAD_PIECE_SIZE + 1) * DOWNLOAD_PIECE_SIZE;
            const std::int64_t piece_end = std::min(end, boundary);
            pieces.push_back({at, piece_end, 0});
            at = piece_end;
        }
    };
    for (const KeptSpan& span : kept) {
        add_gap_to(span.first);
        pieces.push_back({span.first, span.end, span.end - span.first});
        at = span.end;
    }
    add_gap_to(length);
    return pieces;
}

std::vector<KeptSpan> spans_held(const std::vector<Piece>& pieces) {
    std::vector<KeptSpan> spans;
    for (const Piece& piece : pieces) {
        if (piece.written == 0) {
            continue;
        }
        const std::int64_t end = piece.first + piece.written;
        if (!spans.empty() && spans.back().end == piece.first) {
            spans.back().end = end;
        } else {
            spans.push_back({piece.first, end});
        }
    }
    return spans;
}

std::int64_t bytes_in(const std::vector<KeptSpan>& spans) {
    std::int64_t total = 0;
    for (const KeptSpan& span : spans) {
        total += span.end - span.first;
    }
    return total;
}

// Nothing of the download stays: neither part, nor record, nor remembered digest.
void discard_part(const fs::path& destination) {
    const fs::path partial = partial_download_path(destination);
    remove_file_or_link(partial);
    remove_resume_record(destination);
    remember_part_kept_here(partial, {});
}

// Whether the record describes a part with holes, which a download over one connection (which
// continues at the part's end) cannot take up.
bool has_holes(const ResumeRecord& record, std::uintmax_t part_size) {
    if (!record.spans) {
        return false;
    }
    const std::vector<KeptSpan>& spans = *record.spans;
    if (spans.empty()) {
        return part_size > 0;
    }
    return spans.size() > 1 || spans.front().first != 0 ||
           static_cast<std::uintmax_t>(spans.front().end) != part_size;
}

void drop_part_with_holes(const DownloadRequest& request) {
    const std::optional<ResumeRecord> record = read_resume_record(request.destination);
    if (!record) {
        return;
    }
    const fs::path partial = partial_download_path(request.destination);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(partial, error);
    if (!error && has_holes(*record, size)) {
        get_logger()->info(
            "Not continuing {}: it holds pieces fetched over several connections, with holes "
            "between them; downloading from the start",
            path_to_utf8(partial));
        discard_part(request.destination);
    }
}

// A part kept whole (keep_downloaded_archive): the download over one connection confirms it
// with the server and takes it without fetching a byte.
bool kept_whole(const DownloadRequest& request) {
    const std::optional<ResumeRecord> record = read_resume_record(request.destination);
    if (!record || record->url != request.url || record->spans || record->length <= 0) {
        return false;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(partial_download_path(request.destination), error);
    return !error && size == static_cast<std::uintmax_t>(record->length);
}

// Why the offered file comes over one connection; empty when it comes in pieces.
std::string why_one_connection(const ArchiveOffer& offer) {
    if (!offer.takes_ranges) {
        return "the server takes no ranges";
    }
    if (offer.length <= 0) {
        return "the server names no length";
    }
    if (offer.length < PARALLEL_DOWNLOAD_THRESHOLD) {
        return fmt::format("it is smaller than {} MiB", PARALLEL_DOWNLOAD_THRESHOLD >> 20);
    }
    // A date may name two versions written within its second; pieces spliced from both would
    // pass every check but the digest, which may not be configured.
    if (offer.validator.empty() || offer.validator.front() != '"') {
        return "the server names no strong version (ETag) of it";
    }
    return {};
}

// The pieces come from the address that answered the first byte, of the version it named.
// With a configured digest they may go on at the mirrors when it fails, asked by length alone
// as a piece from another address is: the digest of the whole refuses pieces of two versions.
// Without one, nothing would, so they are held to that one address.
TransferRequest pieces_request(const DownloadRequest& request, const ArchiveOffer& offer) {
    const std::string& address = offer.address.empty() ? request.url : offer.address;
    if (!request.expected_sha256.empty()) {
        return starting_at(request, address, offer.validator);
    }
    TransferRequest held = request;
    held.url = address;
    held.mirrors.clear();
    held.validator = offer.validator;
    return held;
}

enum class PiecesEnd {
    WHOLE,          // every piece is in the part
    ENDED,          // a stop, or a fault given up on: the outcome says which
    OTHER_VERSION,  // a piece came back whole or of another version
};

// One file fetched in pieces: the connections' threads, the digest's thread that follows the
// front, and the caller's thread, which reports progress and status.
class PartedDownload {
public:
    PartedDownload(const DownloadRequest& request, const ArchiveOffer& offer, int connections)
        : _request(request),
          _pieces_request(pieces_request(request, offer)),
          _length(offer.length),
          _validator(offer.validator),
          _connections(connections),
          _partial(partial_download_path(request.destination)),
          _relay(request.stop, Relay{&_stop}) {}

    ~PartedDownload() { end_threads(); }

    PartedDownload(const PartedDownload&) = delete;
    PartedDownload& operator=(const PartedDownload&) = delete;

    // The bytes of the part kept beside the destination that this download continues; anything
    // else kept there goes. The rules are the one-connection download's: the record must be of
    // this address, version and length, and without a configured digest the part must be one
    // the installer kept itself, its spans still of the digest they had then.
    std::vector<KeptSpan> take_up_kept_part() {
        const std::optional<ResumeRecord> record = read_resume_record(_request.destination);
        if (!record || record->url != _request.url || !platform::is_regular_file_itself(_partial)) {
            discard_part(_request.destination);
            return {};
        }
        const std::string& named_by =
            record->validator_url.empty() ? record->url : record->validator_url;
        if (record->validator != _validator || record->length != _length ||
            named_by != _pieces_request.url) {
            get_logger()->info("The server offers another file than the one kept; downloading it");
            discard_part(_request.destination);
            return {};
        }
        const bool digest_configured = !_request.expected_sha256.empty();
        const std::optional<std::string> kept_digest =
            digest_configured ? std::nullopt : digest_of_part_kept_here(_partial);
        if (!digest_configured && !kept_digest) {
            get_logger()->info(
                "Not continuing {} left by an earlier run: without a configured digest its bytes "
                "cannot be checked; downloading from the start",
                path_to_utf8(_partial));
            discard_part(_request.destination);
            return {};
        }
        try {
            _file.emplace(_partial, platform::FileStart::CONTINUE_EXISTING);
            const auto size = static_cast<std::int64_t>(_file->size_at_open());
            std::vector<KeptSpan> spans;
            if (record->spans) {
                spans = *record->spans;
            } else if (size > 0) {
                spans.push_back({0, size});  // a part kept by a download over one connection
            }
            if (!spans.empty() && spans.back().end > size) {
                _file.reset();
                discard_part(_request.destination);
                return {};
            }
            const std::string digest = digest_of(spans);
            if (kept_digest && digest != *kept_digest) {
                get_logger()->info(
                    "Not continuing {}: its bytes are not those the installer kept; downloading "
                    "from the start",
                    path_to_utf8(_partial));
                _file.reset();
                discard_part(_request.destination);
                return {};
            }
            get_logger()->info("Resuming the download kept from an earlier run at {}",
                               amount_text(bytes_in(spans), _length));
            return spans;
        } catch (const fs::filesystem_error& refused) {
            get_logger()->warn("Not continuing {}: {}", path_to_utf8(_partial),
                               describe_file_error(refused));
            _file.reset();
            discard_part(_request.destination);
            return {};
        }
    }

    // The pieces the download is made of, `kept` among them whole or begun.
    void plan(const std::vector<KeptSpan>& kept) {
        _pieces = plan_pieces(_length, kept);
        _stored = bytes_in(kept);
        _front = front_of_pieces();
    }

    // The part to write the pieces into, and its record, written before any piece, so that even
    // a killed installer leaves a part the next run can continue.
    bool open(DownloadOutcome& outcome) {
        try {
            if (!_file) {
                remove_file_or_link(_partial);
                _file.emplace(_partial, platform::FileStart::NEW_FILE);
            }
            write_record(spans_held(_pieces));
        } catch (const fs::filesystem_error& error) {
            fail_on_disk(outcome, describe_file_error(error));
            return false;
        }
        return true;
    }

    PiecesEnd fetch_pieces(DownloadOutcome& outcome) {
        const auto missing = static_cast<int>(std::count_if(
            _pieces.begin(), _pieces.end(), [](const Piece& p) { return !p.whole(); }));
        const int connections = std::min(_connections, missing);
        get_logger()->info("Download size: {} bytes ({:.2f} MB)", format_thousands(_length),
                           static_cast<double>(_length) / 1048576.0);
        get_logger()->info("Fetching {} pieces of up to {} MiB over {} connections", missing,
                           DOWNLOAD_PIECE_SIZE >> 20, connections);
        _hashing = std::thread([this] { follow_front(); });
        {
            const std::lock_guard lock(_mutex);
            _running = connections;
        }
        for (int number = 1; number <= connections; ++number) {
            _workers.emplace_back([this, number] { run_connection(number); });
        }
        report_until_done();
        for (std::thread& worker : _workers) {
            worker.join();
        }
        _workers.clear();
        outcome.received = _stored;
        outcome.announced = _length;
        outcome.tries = _tries;
        if (_other_version) {
            return PiecesEnd::OTHER_VERSION;
        }
        if (_failure) {
            const DownloadOutcome failure = *_failure;
            outcome.failure = failure.failure;
            outcome.error = failure.error;
            outcome.http_status = failure.http_status;
            outcome.passing = failure.passing;
            outcome.unreachable = failure.unreachable;
            return PiecesEnd::ENDED;
        }
        if (std::any_of(_pieces.begin(), _pieces.end(),
                        [](const Piece& p) { return !p.whole(); })) {
            outcome.failure = DownloadFailure::STOPPED;
            outcome.error.clear();
            return PiecesEnd::ENDED;
        }
        return PiecesEnd::WHOLE;
    }

    // Every piece is in: the part takes the destination's name once its digest is the one asked
    // for.
    void finish(DownloadOutcome& outcome) {
        end_threads();
        try {
            _file->close();
            _file.reset();
        } catch (const fs::filesystem_error& error) {
            fail_on_disk(outcome, describe_file_error(error));
            discard();
            return;
        }
        log_download_complete(_request.destination, _length);
        outcome.validator = _validator;
        outcome.sha256 = front_digest();
        if (!_request.expected_sha256.empty()) {
            const std::string expected = platform::ascii_lower_case(_request.expected_sha256);
            if (expected != outcome.sha256) {
                outcome.failure = DownloadFailure::CONTENT;
                outcome.error =
                    fmt::format("SHA-256 mismatch: expected {}, got {}", expected, outcome.sha256);
                discard();
                return;
            }
        }
        std::error_code error;
        fs::rename(_partial, _request.destination, error);
        if (error) {
            fail_on_disk(outcome, describe_file_error(fs::filesystem_error(
                                      "cannot replace file", _request.destination, error)));
            discard();
            return;
        }
        remove_resume_record(_request.destination);
        remember_part_kept_here(_partial, {});
    }

    // A stop, or a fault given up on that may pass later: the part stays with the record of the
    // bytes it holds, and the digest of those bytes in file order, which lets this run or a
    // later one of this user's continue them without a configured digest.
    void keep_for_later() {
        end_threads();
        const std::vector<KeptSpan> spans = spans_held(_pieces);
        if (!_file || bytes_in(spans) == 0) {
            discard();
            return;
        }
        try {
            const std::string digest = digest_of_kept(spans);
            _file->close();
            _file.reset();
            write_record(spans);
            remember_part_kept_here(_partial, digest);
            get_logger()->info("Keeping {} to continue the download later",
                               amount_text(bytes_in(spans), _length));
        } catch (const std::exception& failure) {
            get_logger()->warn("Could not keep the partial download: {}", failure.what());
            discard();
        }
    }

    void discard() {
        end_threads();
        _file.reset();
        discard_part(_request.destination);
    }

    std::int64_t stored() const { return _stored; }

private:
    // Passes the caller's stop on to the connections, which also stop when one of them fails.
    struct Relay {
        StopSource* source;
        void operator()() const { source->request_stop(); }
    };

    void end_threads() noexcept {
        {
            const std::lock_guard lock(_mutex);
            _ending = true;
            _hash_to_front = true;
        }
        _stop.request_stop();
        _changed.notify_all();
        for (std::thread& worker : _workers) {
            if (worker.joinable()) {
                worker.join();
            }
        }
        _workers.clear();
        if (_hashing.joinable()) {
            _hashing.join();
        }
    }

    std::optional<std::size_t> next_piece() {
        const std::lock_guard lock(_mutex);
        if (_ending) {
            return std::nullopt;
        }
        for (std::size_t index = 0; index < _pieces.size(); ++index) {
            Piece& piece = _pieces[index];
            if (!piece.handed_out && !piece.whole()) {
                piece.handed_out = true;
                return index;
            }
        }
        return std::nullopt;
    }

    void run_connection(int number) {
        try {
            while (const std::optional<std::size_t> index = next_piece()) {
                if (!fetch(number, _pieces[*index])) {
                    break;
                }
            }
        } catch (...) {
            DownloadOutcome failure;
            failure.failure = DownloadFailure::UNEXPECTED;
            failure.error = describe_failure(std::current_exception()).description;
            end_with(failure);
        }
        {
            const std::lock_guard lock(_mutex);
            --_running;
        }
        _changed.notify_all();
    }

    // Fetches the rest of `piece`; whether the connection goes on to the next one.
    bool fetch(int number, Piece& piece) {
        std::int64_t from = 0;
        {
            const std::lock_guard lock(_mutex);
            from = piece.first + piece.written;
        }
        TransferRequest attempt = _pieces_request;
        attempt.range =
            ByteRange{static_cast<std::uint64_t>(from), static_cast<std::uint64_t>(piece.end - 1)};
        attempt.validator = _validator;
        attempt.stop = _stop.get_token();
        attempt.status = [this](const std::string& text) { pass_status(text); };
        get_logger()->info("Connection {} fetching bytes {}-{} of {}", number, from, piece.end - 1,
                           _request.url);
        std::int64_t at = from;
        const PieceFetch fetched = fetch_piece(attempt, [&](const char* data, std::size_t size) {
            _file->write_at(static_cast<std::uint64_t>(at), data, size);
            at += static_cast<std::int64_t>(size);
            {
                const std::lock_guard lock(_mutex);
                piece.written += static_cast<std::int64_t>(size);
                _stored += static_cast<std::int64_t>(size);
                _front = front_of_pieces();
            }
            _changed.notify_all();
        });
        {
            const std::lock_guard lock(_mutex);
            _tries = std::max(_tries, fetched.outcome.tries);
        }
        switch (fetched.answer) {
            case PieceAnswer::PIECE:
                if (fetched.file_length != 0 &&
                    fetched.file_length != static_cast<std::uint64_t>(_length)) {
                    return another_version(number);
                }
                record_progress();
                return true;
            case PieceAnswer::NO_PIECE:
                return another_version(number);
            case PieceAnswer::FAILED:
                break;
        }
        if (fetched.outcome.failure != DownloadFailure::STOPPED) {
            get_logger()->warn("Connection {} gave up on bytes {}-{} of {}: {}", number, at,
                               piece.end - 1, _request.url, fetched.outcome.error);
            end_with(fetched.outcome);
        }
        return false;
    }

    bool another_version(int number) {
        get_logger()->warn(
            "Connection {}: the server sent no piece of the version being fetched ({}); "
            "the pieces so far cannot be joined to it",
            number, _validator);
        {
            const std::lock_guard lock(_mutex);
            if (!_ending) {
                _other_version = true;
                _ending = true;
            }
        }
        _stop.request_stop();
        return false;
    }

    void end_with(const DownloadOutcome& failure) {
        {
            const std::lock_guard lock(_mutex);
            if (!_ending) {
                _failure = failure;
                _ending = true;
            }
        }
        _stop.request_stop();
    }

    // The record is brought up to date after each piece, so that a killed installer leaves a part
    // whose record names what it holds (or less).
    void record_progress() {
        const std::lock_guard writing(_record_mutex);
        std::vector<KeptSpan> spans;
        {
            const std::lock_guard lock(_mutex);
            spans = spans_held(_pieces);
        }
        try {
            write_record(spans);
        } catch (const fs::filesystem_error& error) {
            // The part still fills; only a run killed before its next record loses it.
            get_logger()->warn("Could not update the resume record: {}",
                               describe_file_error(error));
        }
    }

    void write_record(const std::vector<KeptSpan>& spans) {
        ResumeRecord record{_request.url, _validator, _length};
        if (_pieces_request.url != _request.url) {
            record.validator_url = _pieces_request.url;
        }
        record.spans = spans;
        write_resume_record(_request.destination, record);
    }

    void pass_status(const std::string& text) {
        {
            const std::lock_guard lock(_mutex);
            _status_text = text;
        }
        _changed.notify_all();
    }

    // The caller's progress and status callbacks are called here, on its thread, one at a time,
    // as the connections' bytes come in.
    void report_until_done() {
        std::int64_t reported = -1;
        std::unique_lock lock(_mutex);
        for (;;) {
            _changed.wait(lock,
                          [&] { return _stored != reported || _status_text || _running == 0; });
            const std::int64_t stored = _stored;
            const std::optional<std::string> status = std::exchange(_status_text, std::nullopt);
            const bool over = _running == 0;
            lock.unlock();
            if (status && _request.status) {
                _request.status(*status);
            }
            if (stored != reported && _request.progress) {
                _request.progress(stored, _length);
            }
            reported = stored;
            lock.lock();
            if (over && _stored == reported) {
                return;
            }
        }
    }

    // The end of the bytes in the part from the first on, without a hole.
    std::int64_t front_of_pieces() const {
        for (const Piece& piece : _pieces) {
            if (!piece.whole()) {
                return piece.first + piece.written;
            }
        }
        return _length;
    }

    std::size_t read_block(std::int64_t at, std::int64_t count, std::vector<char>& block) {
        const auto size = static_cast<std::size_t>(count);
        if (_file->read_at(static_cast<std::uint64_t>(at), block.data(), size) != size) {
            throw fs::filesystem_error("the part is shorter than the bytes written to it", _partial,
                                       std::make_error_code(std::errc::io_error));
        }
        return size;
    }

    // The digest's thread: hashes the part in file order as far as the front has come, until
    // told to stop at the front.
    void follow_front() {
        try {
            std::vector<char> block(DIGEST_BLOCK_SIZE);
            std::unique_lock lock(_mutex);
            for (;;) {
                _changed.wait(lock, [&] { return _front > _hashed || _hash_to_front; });
                if (_front <= _hashed) {
                    return;
                }
                const std::int64_t at = _hashed;
                const std::int64_t count = std::min(_front - _hashed, DIGEST_BLOCK_SIZE);
                lock.unlock();
                _hasher.update(block.data(), read_block(at, count, block));
                lock.lock();
                _hashed += count;
            }
        } catch (...) {
            const std::lock_guard lock(_mutex);
            _hash_failure = describe_failure(std::current_exception()).description;
        }
    }

    // The digest of the spans, in file order; those from the file's first byte also feed the
    // front's digest, which then need not read them again.
    std::string digest_of(const std::vector<KeptSpan>& spans) {
        Sha256Hasher digest;
        std::vector<char> block(DIGEST_BLOCK_SIZE);
        for (const KeptSpan& span : spans) {
            const bool at_front = span.first == _hashed;
            for (std::int64_t at = span.first; at < span.end;) {
                const std::size_t count =
                    read_block(at, std::min(span.end - at, DIGEST_BLOCK_SIZE), block);
                digest.update(block.data(), count);
                if (at_front) {
                    _hasher.update(block.data(), count);
                    _hashed += static_cast<std::int64_t>(count);
                }
                at += static_cast<std::int64_t>(count);
            }
        }
        return digest.hex_digest();
    }

    // The digest of the kept spans in file order: the front's, fed on with what lies past it.
    // Reads only what the connections wrote ahead of the front.
    std::string digest_of_kept(const std::vector<KeptSpan>& spans) {
        if (_hash_failure) {
            throw std::runtime_error(*_hash_failure);
        }
        std::vector<char> block(DIGEST_BLOCK_SIZE);
        for (const KeptSpan& span : spans) {
            for (std::int64_t at = std::max(span.first, _hashed); at < span.end;) {
                const std::size_t count =
                    read_block(at, std::min(span.end - at, DIGEST_BLOCK_SIZE), block);
                _hasher.update(block.data(), count);
                at += static_cast<std::int64_t>(count);
            }
        }
        return _hasher.hex_digest();
    }

    // The whole file's digest; empty when it cannot be had.
    std::string front_digest() noexcept {
        try {
            if (_hash_failure) {
                throw std::runtime_error(*_hash_failure);
            }
            if (_hashed != _length) {
                throw std::runtime_error("the digest did not reach the file's end");
            }
            return _hasher.hex_digest();
        } catch (const std::exception& failure) {
            get_logger()->warn("Could not digest the download: {}", failure.what());
            return {};
        }
    }

    void fail_on_disk(DownloadOutcome& outcome, const std::string& description) {
        outcome.failure = DownloadFailure::DISK;
        outcome.error = "File write error: " + description;
    }

    const DownloadRequest& _request;
    // What each piece asks: from the address whose version the pieces are held to.
    const TransferRequest _pieces_request;
    const std::int64_t _length;
    const std::string _validator;
    const int _connections;
    const fs::path _partial;
    StopSource _stop;
    std::stop_callback<Relay> _relay;
    std::optional<platform::PieceFile> _file;
    Sha256Hasher _hasher;

    std::mutex _record_mutex;
    // Guards what follows; _changed tells the caller's and the digest's threads of any change.
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Piece> _pieces;
    std::int64_t _stored = 0;
    std::int64_t _front = 0;
    std::int64_t _hashed = 0;
    int _running = 0;
    int _tries = 1;
    bool _ending = false;
    bool _hash_to_front = false;
    bool _other_version = false;
    std::optional<DownloadOutcome> _failure;
    std::optional<std::string> _hash_failure;
    std::optional<std::string> _status_text;

    std::vector<std::thread> _workers;
    std::thread _hashing;
};

}  // namespace

PartsEnd download_in_parts(const DownloadRequest& request, DownloadOutcome& outcome,
                           std::optional<ArchiveOffer>& asked) {
    const int connections = std::clamp(request.connections, 1, MAX_DOWNLOAD_CONNECTIONS);
    if (connections == 1) {
        drop_part_with_holes(request);
        return PartsEnd::ONE_CONNECTION;
    }
    if (kept_whole(request)) {
        return PartsEnd::ONE_CONNECTION;
    }
    ArchiveOffer offer = ask_about_archive(request, false);
    if (offer.answer == OfferAnswer::FAILED) {
        outcome = offer.outcome;
        if (outcome.failure != DownloadFailure::STOPPED && !outcome.passing) {
            discard_part(request.destination);
        }
        return PartsEnd::DONE;
    }
    if (const std::string why = why_one_connection(offer); !why.empty()) {
        get_logger()->info("Downloading {} over one connection: {}", request.url, why);
        drop_part_with_holes(request);
        asked = std::move(offer);
        return PartsEnd::ONE_CONNECTION;
    }
    if (!request.unpack_folder.empty()) {
        add_unpacked_size(request, offer);
        if (offer.answer == OfferAnswer::FAILED) {
            outcome = offer.outcome;
            return PartsEnd::DONE;
        }
    }
    PartedDownload parts(request, offer, connections);
    const std::vector<KeptSpan> kept = parts.take_up_kept_part();
    parts.plan(kept);
    outcome.announced = offer.length;
    outcome.received = parts.stored();
    if (const std::string shortage = room_shortage_before(request, offer, bytes_in(kept));
        !shortage.empty()) {
        outcome.failure = DownloadFailure::DISK;
        outcome.error = shortage;
        parts.keep_for_later();  // for when there is room
        return PartsEnd::DONE;
    }
    if (!parts.open(outcome)) {
        parts.discard();
        return PartsEnd::DONE;
    }
    PiecesEnd end = PiecesEnd::ENDED;
    try {
        end = parts.fetch_pieces(outcome);
    } catch (...) {
        // A failure of the installer's own (a progress callback's): nothing of it is kept.
        parts.discard();
        throw;
    }
    switch (end) {
        case PiecesEnd::WHOLE:
            parts.finish(outcome);
            return PartsEnd::DONE;
        case PiecesEnd::OTHER_VERSION:
            get_logger()->info(
                "The file changed on the server, or it stopped sending pieces of it; downloading "
                "it again over one connection");
            parts.discard();
            outcome = {};
            return PartsEnd::ONE_CONNECTION;
        case PiecesEnd::ENDED:
            if (outcome.failure == DownloadFailure::STOPPED || outcome.passing) {
                parts.keep_for_later();
            } else {
                parts.discard();
            }
            return PartsEnd::DONE;
    }
    return PartsEnd::DONE;
}

}  // namespace vireth
