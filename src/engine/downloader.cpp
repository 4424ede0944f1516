#include "engine/downloader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <curl/curl.h>
#include <fmt/format.h>

#include "engine/background_hasher.h"
#include "engine/file_writer.h"
#include "engine/logger.h"
#include "engine/partial_download.h"
#include "engine/seam.h"
#include "engine/transfer_library.h"
#include "engine/utf8.h"

namespace vireth {

namespace {

// Redirects are followed, but only this often: a loop must end in a failure, not a hang.
constexpr long MAX_REDIRECTS = 10;

// How far a body of unannounced length grows between two looks at the free space: seldom
// enough to cost nothing, and small beside the reserve, which also takes up the little the
// file writer still holds in memory.
constexpr std::int64_t FREE_SPACE_CHECK_INTERVAL = 4 * 1024 * 1024;

Seam<FreeSpaceProbe>& free_space_seam() {
    static Seam<FreeSpaceProbe> seam;
    return seam;
}

std::uintmax_t free_space(const std::filesystem::path& folder) {
    return free_space_seam().call(
        [](const std::filesystem::path& where) {
            // A volume that cannot tell answers "unlimited" (all bits set); the disk's own
            // refusal to write then still ends the download.
            std::error_code error;
            return std::filesystem::space(where, error).available;
        },
        folder);
}

std::filesystem::path folder_of(const std::filesystem::path& dest_path) {
    return dest_path.has_parent_path() ? dest_path.parent_path() : std::filesystem::path(".");
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// libcurl's global set-up must run once before the first handle, whichever thread comes first.
void ensure_curl_initialised() {
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw std::runtime_error(
            fmt::format("libcurl could not be initialised: {}", curl_easy_strerror(result)));
    }
}

std::string lower_case(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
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

std::int64_t parse_announced_length(std::string_view value) {
    std::int64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || length < 0) {
        throw std::invalid_argument(
            fmt::format("content-length is not a whole number: '{}'", value));
    }
    return length;
}

// What a response is to the download, by its status.
enum class ResponseRole {
    INTERIM,   // 1xx: the real answer is still to come
    FOLLOWED,  // a redirect with a Location, which libcurl follows
    CONTENT,   // its body is the file
    REFUSED,   // any other final answer: the download fails with its status
};

// Only a 200 carries the whole file (a 206 its rest, once a range was asked for). Every other
// final status fails the download, however harmless it looks: a 204 or a 304 has no content, a
// 3xx without a Location leads nowhere, and a code outside 100-599 is no HTTP at all.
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

// Everything one transfer learns while libcurl runs it. libcurl calls back into C code, so the
// callbacks record what happened and return a refusal; the outcome is decided afterwards.
class Transfer {
public:
    Transfer(CURL* handle, const std::filesystem::path& dest_path,
             const ProgressCallback& progress_callback, std::size_t chunk_size, bool with_digest,
             StopToken stop)
        : _handle(handle),
          _dest_path(dest_path),
          _progress_callback(progress_callback),
          _chunk_size(chunk_size),
          _with_digest(with_digest),
          _stop(std::move(stop)) {}

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
        static_cast<Transfer*>(self)->heard_from_server();
        return static_cast<Transfer*>(self)->guarded(
            [&](Transfer& transfer) {
                return transfer.header_line({data, size * count});
            },
            size * count);
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
        static_cast<Transfer*>(self)->heard_from_server();
        return static_cast<Transfer*>(self)->guarded(
            [&](Transfer& transfer) { return transfer.body_data(data, size * count); },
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
    bool silent() const { return _silent; }

    // Called once libcurl has returned. Should the exchange have ended before a response was
    // settled (without the empty line that ends the headers, or with an interim answer or an
    // unfollowed redirect as the server's last word), that last response is the final one.
    bool finish(CURLcode code) {
        if (!_final_headers_seen && _status_line_seen && ended_by_server(code)) {
            settle_response(true);
        }
        if (_partial) {
            try {
                _partial->close();
            } catch (const std::filesystem::filesystem_error& error) {
                if (!_file_error) {
                    _file_error = describe_file_error(error);
                }
            }
        }
        return code == CURLE_OK && _error_status == 0 && !_file_error && !_unexpected &&
               !_stopped && !_silent && _partial;
    }

    // The complete, checked body takes the destination's name.
    void place() { _partial->place(_dest_path); }
    const std::filesystem::path& partial_path() const { return _partial->path(); }

    bool response_begun() const { return _final_headers_seen; }
    long error_status() const { return _error_status; }
    const std::optional<std::string>& length_error() const { return _length_error; }
    const std::optional<std::string>& file_error() const { return _file_error; }
    std::exception_ptr unexpected() const { return _unexpected; }
    bool stopped() const { return _stopped; }
    bool length_announced() const { return _length_announced; }
    std::int64_t announced_length() const { return _announced_length; }
    std::int64_t written() const { return _written; }
    std::string hex_digest() { return _hasher ? _hasher->hex_digest() : std::string(); }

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
            return step(*this) ? length : 0;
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
            _content_length.reset();
            _has_location = false;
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
        if (colon == std::string_view::npos) {
            return true;
        }
        const std::string name = lower_case(trim(content.substr(0, colon)));
        if (name == "content-length") {
            _content_length = std::string(trim(content.substr(colon + 1)));
        } else if (name == "location") {
            _has_location = true;
        }
        return true;
    }

    // A response's headers are complete: decides whether its body is the download.
    // `nothing_follows` once no other response can come (its body has begun, or the exchange
    // has ended), so that an interim answer or a redirect is the server's last word.
    bool settle_response(bool nothing_follows) {
        const long status = response_status();
        switch (response_role(status, _has_location, _asked_for_range)) {
            case ResponseRole::INTERIM:
            case ResponseRole::FOLLOWED:
                if (!nothing_follows) {
                    return true;  // libcurl reads the next response
                }
                break;
            case ResponseRole::CONTENT:
                _final_headers_seen = true;
                return accept_content();
            case ResponseRole::REFUSED:
                break;
        }
        _final_headers_seen = true;
        _error_status = status;
        return false;
    }

    bool accept_content() {
        _length_announced = _content_length.has_value();
        _announced_length = _content_length ? parse_announced_length(*_content_length) : 0;
        get_logger()->info("Download size: {} bytes ({:.2f} MB)",
                           format_thousands(_announced_length),
                           static_cast<double>(_announced_length) / 1048576.0);
        return open_partial();
    }

    // The destination itself is not touched before the body is complete.
    bool open_partial() {
        try {
            _partial.emplace(partial_download_path(_dest_path));
        } catch (const std::filesystem::filesystem_error& error) {
            _file_error = describe_file_error(error);
            return false;
        }
        if (_with_digest) {
            _hasher.emplace();
        }
        return true;
    }

    // A body of unannounced length may grow only while its volume keeps the reserve free.
    bool keeps_the_reserve() {
        if (_length_announced || _written < _next_space_check) {
            return true;
        }
        _next_space_check = _written + FREE_SPACE_CHECK_INTERVAL;
        const std::uintmax_t available = free_space(folder_of(_dest_path));
        return available >= FREE_SPACE_RESERVE + FREE_SPACE_CHECK_INTERVAL;
    }

    bool body_data(const char* data, std::size_t length) {
        if (!_final_headers_seen && !settle_response(true)) {
            return false;
        }
        if (!_partial) {
            return false;
        }
        if (!keeps_the_reserve()) {
            _file_error = fmt::format(
                "the server announced no length, and going on would leave less than {} MiB "
                "free: {}",
                FREE_SPACE_RESERVE / (1024 * 1024), path_to_utf8(folder_of(_dest_path)));
            return false;
        }
        // Over HTTP/1.1 libcurl itself reads no further than an announced length; a chunked
        // body that also announces one is passed on whole, and is cut off here.
        if (_length_announced && _written + static_cast<std::int64_t>(length) > _announced_length) {
            _length_error =
                fmt::format("the server sent more than the announced {} bytes", _announced_length);
            return false;
        }
        // libcurl hands over up to 16 KiB at once; the installer reports in smaller pieces.
        for (std::size_t offset = 0; offset < length; offset += _chunk_size) {
            if (_stop.stop_requested()) {
                _stopped = true;
                return false;
            }
            const std::size_t piece = std::min(_chunk_size, length - offset);
            try {
                _partial->write(data + offset, piece);
            } catch (const std::filesystem::filesystem_error& error) {
                _file_error = describe_file_error(error);
                return false;
            }
            if (_hasher) {
                _hasher->update(data + offset, piece);
            }
            _written += static_cast<std::int64_t>(piece);
            if (_progress_callback) {
                _progress_callback(_written, _announced_length);
            }
        }
        return true;
    }

    CURL* _handle;
    const std::filesystem::path& _dest_path;
    const ProgressCallback& _progress_callback;
    std::size_t _chunk_size;
    bool _with_digest;
    StopToken _stop;
    // No request asks for a range yet. Resuming a download would ask for the rest of the file
    // and then take a 206 as content; until then a 206 is refused like any partial answer.
    bool _asked_for_range = false;

    bool _status_line_seen = false;
    bool _headers_ended = false;
    bool _final_headers_seen = false;
    bool _has_location = false;
    std::optional<std::string> _content_length;
    long _error_status = 0;
    bool _length_announced = false;
    std::int64_t _announced_length = 0;
    std::optional<PartialDownload> _partial;
    std::optional<BackgroundHasher> _hasher;
    std::int64_t _written = 0;
    std::int64_t _next_space_check = 0;
    std::optional<std::string> _length_error;
    std::optional<std::string> _file_error;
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
// is a connection fault that says how much had arrived, never a disk fault.
void classify_failure(CURLcode code, std::string_view description, const Transfer& transfer,
                      int timeout, DownloadOutcome& outcome) {
    const std::string amount = amount_text(transfer.written(), transfer.announced_length());
    if (transfer.error_status() != 0) {
        outcome.failure = DownloadFailure::SERVER;
        outcome.http_status = transfer.error_status();
        outcome.error = fmt::format("HTTP error: {}", transfer.error_status());
    } else if (transfer.length_error()) {
        outcome.failure = DownloadFailure::CONTENT;
        outcome.error = "Content error: " + *transfer.length_error();
    } else if (transfer.file_error()) {
        outcome.failure = DownloadFailure::DISK;
        outcome.error = "File write error: " + *transfer.file_error();
    } else if (transfer.silent() && transfer.response_begun()) {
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

void configure(CURL* handle, const std::string& url, int timeout, Transfer& transfer,
               char* error_buffer) {
    set_option(handle, CURLOPT_URL, url.c_str());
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
    // The time-out bounds connecting (TLS handshake included); after that, the transfer loop
    // ends it when the server has sent nothing for that long (see perform), however slowly
    // the bytes come otherwise.
    set_option(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout));
    set_option(handle, CURLOPT_PREREQFUNCTION, &Transfer::on_request_ready);
    set_option(handle, CURLOPT_PREREQDATA, static_cast<void*>(&transfer));
    set_option(handle, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    set_option(handle, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    set_option(handle, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    set_option(handle, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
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

// How often the transfer loop looks at the stop request and the server's silence when no data
// arrives: a stop is honoured well within a second.
constexpr int POLL_INTERVAL_MS = 100;

void check_multi(CURLMcode code) {
    if (code != CURLM_OK) {
        throw std::runtime_error(
            fmt::format("libcurl transfer loop failed: {}", curl_multi_strerror(code)));
    }
}

// Runs the transfer until it ends, a stop is requested or the server stays silent for
// `timeout` seconds. libcurl's own low-speed limit would judge an average over the whole
// time-out instead, cutting off a server that sends a byte now and then.
CURLcode perform(CURL* handle, Transfer& transfer, int timeout, const StopToken& stop) {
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

bool digest_matches(std::string_view expected_sha256, const std::string& actual,
                    DownloadOutcome& outcome) {
    const std::string expected = lower_case(expected_sha256);
    if (expected == actual) {
        return true;
    }
    outcome.failure = DownloadFailure::CONTENT;
    outcome.error = fmt::format("SHA-256 mismatch: expected {}, got {}", expected, actual);
    return false;
}

void check_request(const DownloadRequest& request) {
    if (request.chunk_size <= 0) {
        throw std::invalid_argument(
            fmt::format("chunk_size must be positive, got {}", request.chunk_size));
    }
    if (request.timeout_seconds <= 0) {
        throw std::invalid_argument(
            fmt::format("timeout must be positive, got {}", request.timeout_seconds));
    }
}

// What a complete transfer still must pass before its file takes the destination's name: the
// announced length and the digest.
void finish_complete_body(const DownloadRequest& request, Transfer& transfer,
                          DownloadOutcome& outcome) {
    std::error_code size_error;
    const auto stored = std::filesystem::file_size(transfer.partial_path(), size_error);
    if (size_error) {
        outcome.failure = DownloadFailure::DISK;
        outcome.error = fmt::format("File write error: {}: {}", size_error.message(),
                                    path_to_utf8(transfer.partial_path()));
        return;
    }
    const auto stored_size = static_cast<std::int64_t>(stored);
    // libcurl reports a body cut short of an announced length as a failure, except where the
    // body is chunked and the length merely announced; either way the file is not complete.
    const std::int64_t announced = transfer.announced_length();
    if (transfer.length_announced() && announced != stored_size) {
        get_logger()->warn("Size mismatch: expected {}, got {}", announced, stored_size);
        outcome.failure = DownloadFailure::CONTENT;
        outcome.error = fmt::format("Content error: the server sent {} of the announced {} bytes",
                                    stored_size, announced);
        return;
    }
    log_download_complete(request.destination, stored_size);
    if (!request.expected_sha256.empty() &&
        !digest_matches(request.expected_sha256, transfer.hex_digest(), outcome)) {
        return;
    }
    try {
        transfer.place();
    } catch (const std::filesystem::filesystem_error& error) {
        outcome.failure = DownloadFailure::DISK;
        outcome.error = "File write error: " + describe_file_error(error);
    }
}

void run_download(const DownloadRequest& request, DownloadOutcome& outcome) {
    check_request(request);
    ensure_curl_initialised();
    CurlHandle handle(curl_easy_init());
    if (!handle) {
        throw std::runtime_error("libcurl could not create a transfer handle");
    }
    Transfer transfer(handle.get(), request.destination, request.progress,
                      static_cast<std::size_t>(request.chunk_size),
                      !request.expected_sha256.empty(), request.stop);
    char error_buffer[CURL_ERROR_SIZE] = {};
    configure(handle.get(), request.url, request.timeout_seconds, transfer, error_buffer);

    const CURLcode code = perform(handle.get(), transfer, request.timeout_seconds, request.stop);
    const bool transferred = transfer.finish(code);
    outcome.received = transfer.written();
    outcome.announced = transfer.announced_length();
    if (transfer.unexpected()) {
        std::rethrow_exception(transfer.unexpected());
    }
    if (transfer.stopped()) {
        outcome.failure = DownloadFailure::STOPPED;
        return;
    }
    if (!transferred) {
        const std::string description =
            error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
        classify_failure(code, description, transfer, request.timeout_seconds, outcome);
        return;
    }
    finish_complete_body(request, transfer, outcome);
}

// The log's account of a download that did not succeed: a stop is the player's own choice and
// no error; a failure names its class, and how far the transfer had come.
void log_download_end(const DownloadRequest& request, const DownloadOutcome& outcome) {
    if (outcome.failure == DownloadFailure::STOPPED) {
        get_logger()->info("Download cancelled: {} ({} received)", request.url,
                           amount_text(outcome.received, outcome.announced));
        return;
    }
    log_download_error(request.url, outcome.error);
    get_logger()->error("Received {} in {:.1f} s", amount_text(outcome.received, outcome.announced),
                        outcome.seconds);
}

}  // namespace

DownloadOutcome download(const DownloadRequest& request) {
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

void set_free_space_probe(FreeSpaceProbe probe) {
    free_space_seam().replace(std::move(probe));
}

bool download_file(const std::string& url, const std::filesystem::path& dest_path,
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
