#include "engine/core/log_file_sink.h"

#include <cerrno>
#include <ctime>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "engine/core/utf8.h"

namespace vireth {

namespace {

const char* level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARNING";
        case spdlog::level::err:
            return "ERROR";
        default:
            return "CRITICAL";
    }
}

}  // namespace

LogFileSink::LogFileSink(const std::filesystem::path& path, std::string run_id)
    : _run_id(std::move(run_id)) {
    std::error_code status_error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, status_error))) {
        throw std::system_error(EISDIR, std::generic_category(), "'" + path_to_utf8(path) + "'");
    }
    // The game folder may be writable by others: the log is never written through a link or
    // into a file that has other names, and a FIFO there cannot make the start wait.
    _file.emplace(path, platform::FileStart::APPEND_OWN);
}

std::string LogFileSink::format_record(const spdlog::details::log_msg& record,
                                       std::string_view run_id) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(record.time);
    std::string text = fmt::format("[{:%Y-%m-%d %H:%M:%S}] [{}] [{}] ", fmt::localtime(seconds),
                                   level_name(record.level), run_id);
    const std::string_view payload(record.payload.data(), record.payload.size());
    text.reserve(text.size() + payload.size() + 2);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const char c = payload[i];
        if (c == '\r' && i + 1 < payload.size() && payload[i + 1] == '\n') {
            continue;  // the '\n' that follows writes the CR LF
        }
        if (c == '\n') {
            text += "\r\n";
        } else {
            text += c;
        }
    }
    text += "\r\n";
    return text;
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& record) {
    const std::string text = format_record(record, _run_id);
    try {
        _file->write(text.data(), text.size());
    } catch (const std::exception&) {
        // A failed write must never reach the caller; the log simply misses the record.
    }
}

void LogFileSink::flush_() {
    // Every record is written through to the system as it comes.
}

}  // namespace vireth
