#include "engine/transfer/http_transfer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <curl/curl.h>
#include <fmt/format.h>

#include "engine/core/logger.h"
#include "engine/transfer/download_rate.h"
#include "engine/transfer/proxy_setting.h"
#include "engine/transfer/transfer_library.h"
#include "engine/transfer/transfer_session.h"
#include "platform/ascii_case.h"

namespace vireth {

namespace {

// Redirects are followed, but only this often: a loop must end in a failure, not a hang.
constexpr long MAX_REDIRECTS = 10;
constexpr long PROXY_AUTHENTICATION_REQUIRED = 407;

// How often the transfer loop looks at the stop request and the server's silence when no data
// arrives: a stop is honoured well within a second.
constexpr int POLL_INTERVAL_MS = 100;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl's global set-up must run once before the first handle, whichever thread comes first.
void ensure_curl_initialised() {
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw std::runtime_error(
            fmt::format("libcurl could not be initialised: {}", curl_easy_strerror(result)));
    }
}

std::string_view trim(std::string_view text) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::int64_t> whole_number(std::string_view value) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < 0) {
        return std::nullopt;
    }
    return number;
}

std::int64_t parse_announced_length(std::string_view value) {
    if (const auto length = whole_number(value)) {
        return *length;
    }
    throw std::invalid_argument(fmt::format("content-length is not a whole number: '{}'", value));
}

// "bytes 100-199/1000" or "bytes 100-199/*"; nothing for anything else.
std::optional<ContentRange> parse_content_range(std::string_view value) {
    if (value.rfind("bytes ", 0) != 0) {
        return std::nullopt;
    }
    value.remove_prefix(6);
    const auto dash = value.find('-');
    const auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return std::nullopt;
    }
    const auto first = whole_number(trim(value.substr(0, dash)));
    const auto last = whole_number(trim(value.substr(dash + 1, slash - dash - 1)));
    if (!first || !last || *last < *first) {
        return std::nullopt;
    }
    ContentRange range{*first, *last, std::nullopt};
    const std::string_view total = trim(value.substr(slash + 1));
    if (total != "*") {
        range.total = whole_number(total);
        if (!range.total || *range.total <= *last) {
            return std::nullopt;
        }
    }
    return range;
}

// Retry-After in seconds; an HTTP date is taken as no advice.
std::optional<int> parse_retry_after(std::string_view value) {
    const auto seconds = whole_number(value);
    if (!seconds) {
        return std::nullopt;
    }
    return static_cast<int>(std::min<std::int64_t>(*seconds, 24 * 3600));
}

// What a response is to the download, by its status.
enum class ResponseRole {
    INTERIM,   // 1xx: the real answer is still to come
    FOLLOWED,  // a redirect with a Location, which libcurl follows
    CONTENT,   // its body is the file, or the rest of it
    REFUSED,   // any other final answer: the try fails with its status
};

// Only a 200 carries the whole file, and a 206 its rest once a range was asked for. Every other
// final status fails the try, however harmless it looks: a 204 or a 304 has no content, a 3xx
// without a Location leads nowhere, and a code outside 100-599 is no HTTP at all.
ResponseRole response_role(long status, bool has_location, bool asked_for_range) {
    if (status < 100 || status > 599) {
        return ResponseRole::REFUSED;
    }
    if (status < 200) {
        return ResponseRole::INTERIM;
    }
    if (status == 200 || (status == 206 && asked_for_range)) {
        return ResponseRole::CONTENT;
    }
    if (status >= 300 && status < 400 && has_location) {
        return ResponseRole::FOLLOWED;
    }
    return ResponseRole::REFUSED;
}

// The headers of one response, as they arrive.
struct ResponseHeaders {
    std::optional<std::string> content_length;
    std::optional<std::string> content_range;
    std::string etag;
    std::string last_modified;
    std::optional<int> retry_after;
    bool has_location = false;

    void take(const std::string& name, std::string_view value) {
        if (name == "content-length") {
            content_length = std::string(value);
        } else if (name == "content-range") {
            content_range = std::string(value);
        } else if (name == "etag") {
            etag = std::string(value);
        } else if (name == "last-modified") {
            last_modified = std::string(value);
        } else if (name == "retry-after") {
            retry_after = parse_retry_after(value);
        } else if (name == "location") {
            has_location = true;
        }
    }

    // A weak ETag ("W/...") may name equivalent but different bytes, so If-Range cannot use it.
    std::string validator() const {
        if (!etag.empty() && etag.rfind("W/", 0) != 0) {
            return etag;
        }
        return last_modified;
    }
};

// Everything one try learns while libcurl runs it. libcurl calls back into C code, so the
// callbacks record what happened and return a refusal; the end is judged afterwards.
class Transfer {
public:
    Transfer(CURL* handle, const TransferRequest& request, std::size_t chunk_size,
             BodyTarget& target, TryEnd& end)
        : _handle(handle), _request(request), _chunk_size(chunk_size), _target(target), _end(end) {}

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->heard_from_server();
        return transfer->guarded(
            [&] {
                return transfer->header_line({data, size * count});
            },
            size * count);
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->heard_from_server();
        return transfer->guarded([&] { return transfer->body_data(data, size * count); },
                                 size * count);
    }

    // The connection is up and a request about to go out (a redirect's too): from here on the
    // time-out counts the silence of the server, and no response to it has come yet.
    static int on_request_ready(void* self, char*, char*, int, int) {
        auto* transfer = static_cast<Transfer*>(self);
        transfer->heard_from_server();
        transfer->_status_line_seen = false;
        return CURL_PREREQFUNC_OK;
    }

    void heard_from_server() { _last_heard = std::chrono::steady_clock::now(); }
    std::chrono::steady_clock::duration silence() const {
        return std::chrono::steady_clock::now() - _last_heard;
    }
    void mark_stopped() { _stopped = true; }
    void mark_silent() { _silent = true; }

    // Called once libcurl has returned. Should the exchange have ended before a response was
    // settled (without the empty line that ends the headers, or with an interim answer or an
    // unfollowed redirect as the server's last word), that last response is the final one.
    void finish(CURLcode code) {
        if (!_final_headers_seen && _status_line_seen && ended_by_server(code)) {
            settle_response(true);
        }
    }

    bool body_begun() const { return _body_begun; }
    bool response_begun() const { return _final_headers_seen; }
    bool stopped() const { return _stopped; }
    bool silent() const { return _silent; }
    std::exception_ptr unexpected() const { return _unexpected; }
    std::int64_t received() const { return _received; }
    // The length this try's body was to have, when the response said it.
    std::optional<std::int64_t> body_length() const { return _body_length; }
    // Where in the file this try's body starts: the range's first byte, or 0 for a whole file
    // (a server may answer a range with the whole file).
    std::int64_t body_offset() const { return _body_offset; }

private:
    // libcurl calls an interim answer followed by nothing an empty reply.
    bool ended_by_server(CURLcode code) const {
        return code == CURLE_OK || (code == CURLE_GOT_NOTHING && response_status() < 200);
    }

    long response_status() const {
        long status = 0;
        curl_easy_getinfo(_handle, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

    template <typename Step>
    std::size_t guarded(Step step, std::size_t length) {
        try {
            return step() ? length : 0;
        } catch (...) {
            _unexpected = std::current_exception();
            return 0;
        }
    }

    // Each response (redirects and interim answers included) starts with its status line and
    // ends its headers with an empty line; only the last response's headers count.
    bool header_line(std::string_view line) {
        if (line.rfind("HTTP/", 0) == 0) {
            _status_line_seen = true;
            _final_headers_seen = false;
            _headers_ended = false;
            _headers = ResponseHeaders{};
            return true;
        }
        if (_headers_ended) {
            return true;  // trailers after a chunked body
        }
        const std::string_view content = trim(line);
        if (content.empty()) {
            _headers_ended = true;
            return settle_response(false);
        }
        const auto colon = content.find(':');
        if (colon != std::string_view::npos) {
            _headers.take(platform::ascii_lower_case(trim(content.substr(0, colon))),
                          trim(content.substr(colon + 1)));
        }
        return true;
    }

    // A response's headers are complete: decides whether its body is the download.
    // `nothing_follows` once no other response can come (its body has begun, or the exchange
    // has ended), so that an interim answer or a redirect is the server's last word.
    bool settle_response(bool nothing_follows) {
        const long status = response_status();
        const bool asked_for_range = _request.range.has_value();
        switch (response_role(status, _headers.has_location, asked_for_range)) {
            case ResponseRole::INTERIM:
            case ResponseRole::FOLLOWED:
                if (!nothing_follows) {
                    return true;  // libcurl reads the next response
                }
                break;
            case ResponseRole::CONTENT:
                _final_headers_seen = true;
                return accept_content(status);
            case ResponseRole::REFUSED:
                break;
        }
        _final_headers_seen = true;
        _end.range_refused = asked_for_range && status == 416;
        _end.retry_after_seconds = _headers.retry_after;
        _end.outcome.failure = DownloadFailure::SERVER;
        _end.outcome.http_status = status;
        _end.outcome.error = fmt::format("HTTP error: {}", status);
        _end.outcome.passing = _end.range_refused || status == 408 || status == 429 ||
                               status == 500 || status == 502 || status == 503 || status == 504;
        return false;
    }

    bool accept_content(long status) {
        ResponseFacts facts;
        facts.status = status;
        facts.validator = _headers.validator();
        if (_headers.content_length) {
            facts.content_length = parse_announced_length(*_headers.content_length);
        }
        if (status == 206) {
            facts.content_range = _headers.content_range
                                      ? parse_content_range(*_headers.content_range)
                                      : std::nullopt;
            // Anything but the range asked for would splice two pieces that do not meet.
            const ByteRange& asked = *_request.range;
            if (!facts.content_range ||
                static_cast<std::uint64_t>(facts.content_range->first) != asked.first ||
                (asked.last &&
                 static_cast<std::uint64_t>(facts.content_range->last) != *asked.last)) {
                _end.range_refused = true;
                _end.outcome.passing = true;
                _end.outcome.failure = DownloadFailure::CONTENT;
                _end.outcome.error = fmt::format(
                    "Content error: the server answered the range from byte {} with '{}'",
                    asked.first, _headers.content_range.value_or("no range"));
                return false;
            }
            _body_length = facts.content_range->last - facts.content_range->first + 1;
            _body_offset = facts.content_range->first;
        } else {
            _body_length = facts.content_length;
        }
        _body_begun = _target.begin_body(facts, _end.outcome);
        return _body_begun;
    }

    bool body_data(const char* data, std::size_t length) {
        if (!_final_headers_seen && !settle_response(true)) {
            return false;
        }
        if (!_body_begun) {
            return false;
        }
        // Over HTTP/1.1 libcurl itself reads no further than an announced length; a chunked
        // body that also announces one is passed on whole, and is cut off here.
        if (_body_length && _received + static_cast<std::int64_t>(length) > *_body_length) {
            _end.outcome.failure = DownloadFailure::CONTENT;
            _end.outcome.error = fmt::format(
                "Content error: the server sent more than the announced {} bytes", *_body_length);
            return false;
        }
        // libcurl hands over up to 16 KiB at once; the installer reports in smaller pieces.
        for (std::size_t offset = 0; offset < length; offset += _chunk_size) {
            if (_request.stop.stop_requested()) {
                _stopped = true;
                return false;
            }
            const std::size_t piece = std::min(_chunk_size, length - offset);
            if (!_target.take(data + offset, piece, _end.outcome)) {
                return false;
            }
            _received += static_cast<std::int64_t>(piece);
        }
        return true;
    }

    CURL* _handle;
    const TransferRequest& _request;
    std::size_t _chunk_size;
    BodyTarget& _target;
    TryEnd& _end;

    bool _status_line_seen = false;
    bool _headers_ended = false;
    bool _final_headers_seen = false;
    bool _body_begun = false;
    ResponseHeaders _headers;
    std::optional<std::int64_t> _body_length;
    std::int64_t _body_offset = 0;
    std::int64_t _received = 0;
    std::exception_ptr _unexpected;
    bool _stopped = false;
    bool _silent = false;
    std::chrono::steady_clock::time_point _last_heard = std::chrono::steady_clock::now();
};

bool is_certificate_failure(CURLcode code) {
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return true;
        default:
            return false;
    }
}

// The one place that turns a libcurl result, and how far the response had come, into the
// failure's class and message. Once the body flows, a connection that breaks or falls silent
// is a connection fault that says how much had arrived, never a disk fault. `amount` says it.
void classify_failure(CURLcode code, std::string_view description, const Transfer& transfer,
                      int timeout, const std::string& amount, DownloadOutcome& outcome) {
    // Whatever went wrong on the way may go right on the next try; what the address, the
    // certificate or the server's redirects say will not.
    outcome.passing = !is_certificate_failure(code) && code != CURLE_UNSUPPORTED_PROTOCOL &&
                      code != CURLE_URL_MALFORMAT && code != CURLE_TOO_MANY_REDIRECTS;
    // A server that never answers, or stops in the middle, is where a network that has gone
    // shows; one that answers and then breaks off is there, and its tries count.
    outcome.unreachable = outcome.passing && (transfer.silent() || !transfer.response_begun());
    if (transfer.silent() && transfer.response_begun()) {
        outcome.failure = DownloadFailure::CONNECTION;
        outcome.error = fmt::format("Connection error: no data for {} s after {}", timeout, amount);
    } else if (code == CURLE_OPERATION_TIMEDOUT || transfer.silent()) {
        outcome.failure = DownloadFailure::CONNECTION;
        outcome.error = fmt::format("Connection timeout after {}s", timeout);
    } else if (is_certificate_failure(code)) {
        outcome.failure = DownloadFailure::CERTIFICATE;
        outcome.error = fmt::format("Certificate error: {} (trusted: {})", description,
                                    certificate_store_description());
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT) {
        outcome.failure = DownloadFailure::ADDRESS;
        outcome.error = fmt::format("Address error: {}", description);
    } else if (code == CURLE_TOO_MANY_REDIRECTS) {
        outcome.failure = DownloadFailure::SERVER;
        outcome.error = fmt::format("Server error: {}", description);
    } else if (transfer.response_begun()) {
        outcome.failure = DownloadFailure::CONNECTION;
        outcome.error = fmt::format("Connection error: the transfer broke off after {} ({})",
                                    amount, description);
    } else {
        outcome.failure = DownloadFailure::CONNECTION;
        outcome.error = fmt::format("Connection error: {}", description);
    }
}

void set_option(CURL* handle, CURLoption option, auto value) {
    const CURLcode result = curl_easy_setopt(handle, option, value);
    if (result != CURLE_OK) {
        throw std::runtime_error(fmt::format("libcurl option {} refused: {}",
                                             static_cast<int>(option), curl_easy_strerror(result)));
    }
}

void configure(CURL* handle, const TransferRequest& request, Transfer& transfer, char* error_buffer,
               curl_slist* headers) {
    set_option(handle, CURLOPT_URL, request.url.c_str());
    set_option(handle, CURLOPT_USERAGENT, USER_AGENT);
    set_option(handle, CURLOPT_ERRORBUFFER, error_buffer);
    set_option(handle, CURLOPT_NOSIGNAL, 1L);  // runs on worker threads
    // Archives come over HTTPS only, redirects included, so a redirect cannot downgrade them.
    set_option(handle, CURLOPT_PROTOCOLS_STR, "https");
    set_option(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // A proxy's answer to CONNECT is not the server's response; keep it out of the headers.
    set_option(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set_option(handle, CURLOPT_FOLLOWLOCATION, 1L);
    set_option(handle, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    set_option(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    set_option(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // OpenSSL-based tools take their authority bundle from SSL_CERT_FILE; honouring it lets a
    // company proxy's root (or a test authority) be trusted without switching checks off.
    const char* cert_file = std::getenv("SSL_CERT_FILE");
    if (cert_file && *cert_file) {
        set_option(handle, CURLOPT_CAINFO, cert_file);
    } else {
        // On Windows an OpenSSL build otherwise knows no authorities at all; elsewhere ignored.
        set_option(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    }
    if (headers) {
        set_option(handle, CURLOPT_HTTPHEADER, headers);
    }
    // libcurl reads the environment's proxy variables itself, but no system setting; that one
    // the platform layer reads (Internet Options on Windows).
    if (const std::string proxy = system_proxy_to_use(request.url); !proxy.empty()) {
        set_option(handle, CURLOPT_PROXY, proxy.c_str());
    }
    // The time-out bounds connecting (TLS handshake included); after that, the transfer loop
    // ends it when the server has sent nothing for that long (see perform), however slowly
    // the bytes come otherwise.
    set_option(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.timeout_seconds));
    set_option(handle, CURLOPT_PREREQFUNCTION, &Transfer::on_request_ready);
    set_option(handle, CURLOPT_PREREQDATA, static_cast<void*>(&transfer));
    set_option(handle, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set_option(handle, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    set_option(handle, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set_option(handle, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
}

// "Range: bytes=N-" (or "bytes=N-M" for a piece) with "If-Range": the rest of the file, but only
// of the same version; another version answers with the whole file (200), never a piece of
// itself. Without a range, If-Range means nothing to the server, and is not sent.
HeaderList range_headers(const TransferRequest& request) {
    if (!request.range) {
        return nullptr;
    }
    const ByteRange& asked = *request.range;
    const std::string range = asked.last
                                  ? fmt::format("Range: bytes={}-{}", asked.first, *asked.last)
                                  : fmt::format("Range: bytes={}-", asked.first);
    curl_slist* list = curl_slist_append(nullptr, range.c_str());
    if (list && !request.validator.empty()) {
        list = curl_slist_append(list, ("If-Range: " + request.validator).c_str());
    }
    if (!list) {
        throw std::runtime_error("libcurl could not hold the request's headers");
    }
    return HeaderList(list);
}

struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

// The transfer's place in the loop, given up again however the loop ends.
struct Attachment {
    Attachment(CURLM* loop, CURL* transfer) : multi(loop), handle(transfer) {}
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment() { curl_multi_remove_handle(multi, handle); }
    CURLM* multi;
    CURL* handle;
};

void check_multi(CURLMcode code) {
    if (code != CURLM_OK) {
        throw std::runtime_error(
            fmt::format("libcurl transfer loop failed: {}", curl_multi_strerror(code)));
    }
}

// The rate limit's share of this transfer, given to libcurl again whenever it changes: another
// transfer that begins or ends beside this one halves or doubles it, so that together they keep
// to the limit. libcurl reads the option anew at each step of the loop.
class RateKeeper {
public:
    explicit RateKeeper(CURL* handle) : _handle(handle) {
        keep();
        if (_given > 0) {
            // libcurl reads on while the socket has data, up to a hundred buffers at once, and
            // only then looks at the limit: with its usual 16 KiB buffer a fast server gets
            // 1.6 MB through in one burst, and a limited download that is not much longer than
            // that would not be limited at all. Buffers of 1/256 of the rate keep a burst to
            // less than half a second of it.
            set_option(_handle, CURLOPT_BUFFERSIZE,
                       static_cast<long>(std::clamp<std::int64_t>(
                           _given / 256, SMALLEST_RATE_BUFFER, CURL_MAX_WRITE_SIZE)));
        }
    }

    void keep() {
        const std::int64_t rate = _share.bytes_per_second();
        if (rate != _given) {
            set_option(_handle, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(rate));
            _given = rate;
        }
    }

private:
    // The smallest buffer libcurl takes.
    static constexpr std::int64_t SMALLEST_RATE_BUFFER = 1024;

    CURL* _handle;
    RateShare _share;
    std::int64_t _given = 0;
};

// Runs the transfer until it ends, a stop is requested or the server stays silent for
// `timeout` seconds. libcurl's own low-speed limit would judge an average over the whole
// time-out instead, cutting off a server that sends a byte now and then.
CURLcode perform(CURL* handle, Transfer& transfer, int timeout, const StopToken& stop) {
    RateKeeper rate(handle);
    CurlMulti multi(curl_multi_init());
    if (!multi) {
        throw std::runtime_error("libcurl could not create a transfer loop");
    }
    check_multi(curl_multi_add_handle(multi.get(), handle));
    const Attachment attachment(multi.get(), handle);
    const auto allowed_silence = std::chrono::seconds(timeout);
    for (;;) {
        int running = 0;
        check_multi(curl_multi_perform(multi.get(), &running));
        if (running == 0) {
            break;
        }
        if (stop.stop_requested()) {
            transfer.mark_stopped();
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (transfer.silence() >= allowed_silence) {
            transfer.mark_silent();
            return CURLE_OPERATION_TIMEDOUT;
        }
        rate.keep();
        check_multi(curl_multi_poll(multi.get(), nullptr, 0, POLL_INTERVAL_MS, nullptr));
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) {
            return message->data.result;
        }
    }
    throw std::runtime_error("libcurl ended the transfer without a result");
}

}  // namespace

TryEnd run_try(const TransferRequest& request, std::size_t chunk_size, BodyTarget& target) {
    ensure_curl_initialised();
    CurlHandle handle(curl_easy_init());
    if (!handle) {
        throw std::runtime_error("libcurl could not create a transfer handle");
    }
    share_transfer_state(handle.get());
    TryEnd end;
    Transfer transfer(handle.get(), request, chunk_size, target, end);
    char error_buffer[CURL_ERROR_SIZE] = {};
    const HeaderList headers = range_headers(request);
    configure(handle.get(), request, transfer, error_buffer, headers.get());

    const CURLcode code = perform(handle.get(), transfer, request.timeout_seconds, request.stop);
    transfer.finish(code);
    end.outcome.received = transfer.received();
    end.body_length = transfer.body_length();
    if (transfer.unexpected()) {
        std::rethrow_exception(transfer.unexpected());
    }
    if (transfer.stopped()) {
        end.outcome.failure = DownloadFailure::STOPPED;
        end.outcome.error.clear();
        return end;
    }
    if (end.outcome.failure != DownloadFailure::NONE) {
        return end;  // the response or the target ended it, and said why
    }
    if (long proxy_answer = 0;
        code != CURLE_OK &&
        curl_easy_getinfo(handle.get(), CURLINFO_HTTP_CONNECTCODE, &proxy_answer) == CURLE_OK &&
        proxy_answer == PROXY_AUTHENTICATION_REQUIRED) {
        // No try mends it: the proxy wants a login the installer has not been given.
        end.outcome.failure = DownloadFailure::PROXY_LOGIN;
        end.outcome.passing = false;
        end.outcome.error = "Proxy error: the proxy " + proxy_for_log(request.url) +
                            " asks for a login (407 Proxy Authentication Required)";
        return end;
    }
    if (code != CURLE_OK || transfer.silent()) {
        const std::string description =
            error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
        const std::int64_t before = transfer.body_offset();
        const std::int64_t whole = transfer.body_length() ? before + *transfer.body_length() : 0;
        classify_failure(code, description, transfer, request.timeout_seconds,
                         amount_text(before + transfer.received(), whole), end.outcome);
        return end;
    }
    if (!transfer.body_begun()) {
        // libcurl reported success, yet no response ever became the body.
        end.outcome.failure = DownloadFailure::CONNECTION;
        end.outcome.error = "Connection error: the server ended the exchange without an answer";
    }
    return end;
}

}  // namespace vireth
