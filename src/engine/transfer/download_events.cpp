/*
 * Writes the log lines for a download's start, completion and failure through the shared logger.
 * The start adds proxy and rate limit lines only when there is something to report.
 */
#include "engine/transfer/download_events.h"

#include "engine/core/byte_rate.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/transfer/download_rate.h"
#include "engine/transfer/proxy_setting.h"

namespace vireth {

void log_download_start(std::string_view url, const std::filesystem::path& dest_path) {
    get_logger()->info("Downloading: {}", url);
    get_logger()->info("Destination: {}", path_to_utf8(dest_path));
    // An empty text means there is no proxy to name, so the line is left out.
    if (const std::string proxy = proxy_for_log(std::string(url)); !proxy.empty()) {
        get_logger()->info("Proxy: {}", proxy);
    }
    // The limit is never negative; 0 stands for none and gets no line.
    if (const std::int64_t limit = download_rate_limit(); limit > 0) {
        get_logger()->info("Rate limit: {}", format_byte_rate(limit));
    }
}

void log_download_complete(const std::filesystem::path& dest_path, std::int64_t file_size) {
    get_logger()->info("Download complete: {} ({} bytes)", path_to_utf8(dest_path),
                       format_thousands(file_size));
}

void log_download_error(std::string_view url, std::string_view error) {
    get_logger()->error("Download failed: {}", url);
    get_logger()->error("Error: {}", error);
}

}  // namespace vireth
