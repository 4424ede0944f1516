#include "engine/transfer/piece_download.h"

#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/file_writer.h"
#include "engine/core/logger.h"
#include "engine/transfer/http_transfer.h"
#include "engine/transfer/mirror_rotation.h"
#include "engine/transfer/retry_policy.h"

namespace vireth {

namespace {

// Pieces are counted and stopped in steps of this much: the body arrives from libcurl in up to
// 16 KiB at once, and nobody watches a piece's own progress byte by byte.
constexpr std::size_t PIECE_CHUNK_SIZE = 64 * 1024;

// The body of one piece across its tries.
class PieceBody final : public BodyTarget {
public:
    PieceBody(const TransferRequest& request, const PieceSink& sink)
        : _request(request),
          _first(request.range->first),
          _last(*request.range->last),
          _sink(sink),
          _validator(request.validator),
          _validator_address(request.url),
          _asking(request.url) {}

    bool begin_body(const ResponseFacts& facts, DownloadOutcome& outcome) override {
        if (facts.status == 206) {
            const auto length = static_cast<std::uint64_t>(facts.content_range->total.value_or(0));
            // Bytes of a file of another length (a mirror that holds another version) never go
            // on from those of this one.
            const bool same_length = !_answered_length || *_answered_length == length;
            _file_length = length;
            _answered_length = length;
            if (same_length && _asking != _validator_address) {
                // Asked by length alone: from here on, this address's version is the one held.
                _validator = facts.validator;
                _validator_address = _asking;
                return true;
            }
            if (same_length &&
                (_validator.empty() || facts.validator.empty() || facts.validator == _validator)) {
                if (_validator.empty()) {
                    _validator = facts.validator;
                }
                return true;
            }
        } else {
            _file_length = static_cast<std::uint64_t>(facts.content_length.value_or(0));
        }
        // A whole file, or a piece of a version other than the one asked for (a server that
        // does not honour If-Range): nothing of it may be spliced onto what came before.
        _answered_validator = facts.validator;
        _no_piece = true;
        outcome.failure = DownloadFailure::CONTENT;
        outcome.error = "Content error: the server sent no piece of the file's version asked for";
        return false;
    }

    bool take(const char* data, std::size_t size, DownloadOutcome& outcome) override {
        try {
            _sink(data, size);
        } catch (const std::filesystem::filesystem_error& error) {
            outcome.failure = DownloadFailure::DISK;
            outcome.error = "File write error: " + describe_file_error(error);
            return false;
        }
        _stored += size;
        return true;
    }

    std::uint64_t stored() const { return _stored; }
    std::uint64_t wanted() const { return _last - _first + 1; }
    bool no_piece() const { return _no_piece; }
    std::uint64_t file_length() const { return _file_length; }
    const std::string& validator() const { return _no_piece ? _answered_validator : _validator; }
    const std::string& validator_address() const {
        return _no_piece ? _asking : _validator_address;
    }

    // What the next try asks `address` for: the rest of the piece, of the version seen so far
    // when that address named it, else of the file's length (begin_body).
    TransferRequest rest(const std::string& address) {
        TransferRequest attempt = _request;
        attempt.url = address;
        attempt.range = ByteRange{_first + _stored, _last};
        attempt.validator = address == _validator_address ? _validator : std::string();
        _asking = address;
        return attempt;
    }

private:
    const TransferRequest& _request;
    std::uint64_t _first;
    std::uint64_t _last;
    const PieceSink& _sink;
    std::string _validator;
    // The address that named `_validator`, and the one the current try asks.
    std::string _validator_address;
    std::string _asking;
    std::string _answered_validator;
    std::uint64_t _stored = 0;
    std::uint64_t _file_length = 0;
    std::optional<std::uint64_t> _answered_length;
    bool _no_piece = false;
};

PieceFetch answer_of(PieceAnswer answer, const DownloadOutcome& outcome, const PieceBody& body) {
    return {answer, outcome, body.file_length(), body.validator(), body.validator_address()};
}

PieceFetch run_fetch(const TransferRequest& request, const PieceSink& sink) {
    const std::optional<ByteRange>& range = request.range;
    if (!range || !range->last || *range->last < range->first) {
        throw std::invalid_argument("a piece needs a range that names its last byte");
    }
    PieceBody body(request, sink);
    MirrorRotation rotation(request);
    const int tries = rotation.tries();
    TryCount count{tries, 0, 0};
    count.network_budget = request.network_wait_budget;
    for (int attempt = 1;; ++attempt) {
        const std::string address = rotation.address();
        const TryEnd end = run_try(body.rest(address), PIECE_CHUNK_SIZE, body);
        DownloadOutcome outcome = end.outcome;
        outcome.tries = attempt;
        outcome.address = address;
        outcome.received = static_cast<std::int64_t>(body.stored());
        outcome.announced = static_cast<std::int64_t>(body.wanted());
        if (body.no_piece() || end.range_refused) {
            return answer_of(PieceAnswer::NO_PIECE, outcome, body);
        }
        if (outcome.success() && body.stored() == body.wanted()) {
            return answer_of(PieceAnswer::PIECE, outcome, body);
        }
        if (outcome.success()) {
            outcome.failure = DownloadFailure::CONTENT;
            outcome.passing = true;
            outcome.error =
                fmt::format("Content error: the server sent {} of the {} bytes asked for",
                            body.stored(), body.wanted());
        }
        if (outcome.failure == DownloadFailure::STOPPED) {
            return answer_of(PieceAnswer::FAILED, outcome, body);
        }
        const int failed_in_a_row = count.failed_in_a_row + 1;
        const NextTry next = rotation.after_failure(
            outcome, static_cast<std::int64_t>(body.stored()), end.range_refused,
            end.retry_after_seconds, request.first_retry_wait, count);
        if (next.give_up) {
            return answer_of(PieceAnswer::FAILED, outcome, body);
        }
        const double wait = std::chrono::duration<double>(next.wait).count();
        // With mirrors, the address of the next try too.
        const std::string next_from = rotation.from_text(rotation.address());
        if (rotation.moved_at_once()) {
            get_logger()->warn(
                "Attempt {} of {} at bytes {}-{} of {} failed: {}; trying again at once{}",
                failed_in_a_row, tries, range->first, *range->last, address, outcome.error,
                next_from);
        } else if (next.waiting_for_network) {
            get_logger()->warn(
                "Attempt {} at bytes {}-{} of {} failed: {}; the server cannot be reached{}: "
                "trying again in {:.1f} s{}",
                attempt, range->first, *range->last, address, outcome.error,
                rotation.moved() ? "" : ", waiting for the network", wait, next_from);
        } else {
            get_logger()->warn(
                "Attempt {} of {} at bytes {}-{} of {} failed: {}; trying again in {:.1f} s{}",
                failed_in_a_row, tries, range->first, *range->last, address, outcome.error, wait,
                next_from);
        }
        const bool waited =
            next.went_further || rotation.moved_at_once() ||
            wait_telling_status(next.wait, request.stop, request.status, outcome,
                                next.waiting_for_network ? 0 : failed_in_a_row + 1, tries);
        if (!waited) {
            outcome.failure = DownloadFailure::STOPPED;
            outcome.error.clear();
            return answer_of(PieceAnswer::FAILED, outcome, body);
        }
    }
}

}  // namespace

PieceFetch fetch_piece(const TransferRequest& request, const PieceSink& sink) {
    try {
        return run_fetch(request, sink);
    } catch (...) {
        log_exception("Unexpected error fetching a piece of " + request.url);
        PieceFetch fetch;
        fetch.outcome.failure = DownloadFailure::UNEXPECTED;
        fetch.outcome.error = describe_failure(std::current_exception()).description;
        return fetch;
    }
}

}  // namespace vireth
