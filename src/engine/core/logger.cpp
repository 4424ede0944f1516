#include "engine/core/logger.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <mutex>
#include <random>
#include <system_error>
#include <typeinfo>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/null_sink.h>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define VIRETH_HAS_CXXABI 1
#endif

#include "engine/core/log_file_sink.h"
#include "engine/core/log_text.h"
#include "engine/core/utf8.h"

namespace vireth {

namespace {

spdlog::level::level_enum spdlog_level(LogLevel level) {
    switch (level) {
        case LogLevel::DEBUG:
            return spdlog::level::debug;
        case LogLevel::INFO:
            return spdlog::level::info;
        case LogLevel::WARNING:
            return spdlog::level::warn;
        case LogLevel::ERROR:
            return spdlog::level::err;
        case LogLevel::CRITICAL:
            break;
    }
    return spdlog::level::critical;
}

// Python-style isoformat: microseconds after a point, left out when exactly zero.
std::string iso_timestamp_now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            now - std::chrono::system_clock::from_time_t(seconds))
                            .count();
    std::string text = fmt::format("{:%Y-%m-%dT%H:%M:%S}", fmt::localtime(seconds));
    if (micros != 0) {
        text += fmt::format(".{:06d}", micros);
    }
    return text;
}

std::string demangle(const char* name) {
#ifdef VIRETH_HAS_CXXABI
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    if (status == 0 && readable) {
        return readable.get();
    }
#endif
    return name;
}

// The type of the exception being handled, inside a catch (...) block.
std::string current_exception_type(const std::exception* known) {
#ifdef VIRETH_HAS_CXXABI
    if (const std::type_info* type = abi::__cxa_current_exception_type()) {
        return demangle(type->name());
    }
#endif
    return known ? demangle(typeid(*known).name()) : "unknown exception";
}

void add_trace_line(FailureReport& report, std::string line) {
    if (!report.trace.empty()) {
        report.trace += '\n';
    }
    report.trace += line;
    report.trace_lines.push_back(std::move(line));
}

void describe_into(std::exception_ptr failure, FailureReport& report, int depth) {
    const char* const cause = depth == 0 ? "" : "caused by ";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        const std::string type_name = current_exception_type(&error);
        if (depth == 0) {
            report.type_name = type_name;
            report.description = error.what();
            add_trace_line(report, "Exception (most recent failure first):");
        }
        add_trace_line(report, fmt::format("  {}{}: {}", cause, type_name, error.what()));
        try {
            std::rethrow_if_nested(error);
        } catch (...) {
            describe_into(std::current_exception(), report, depth + 1);
        }
    } catch (...) {
        const std::string type_name = current_exception_type(nullptr);
        if (depth == 0) {
            report.type_name = type_name;
            report.description = "unknown failure of type " + type_name;
            add_trace_line(report, "Exception (most recent failure first):");
        }
        add_trace_line(report, fmt::format("  {}{}", cause, type_name));
    }
}

std::mutex& setup_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Where the log goes now; guarded by the set-up's mutex.
std::filesystem::path& current_log_path() {
    static std::filesystem::path path;
    return path;
}

}  // namespace

struct Logger::Backend {
    spdlog::logger logger{LOGGER_NAME, std::make_shared<spdlog::sinks::null_sink_mt>()};
    // The sink is replaced while other threads may log; spdlog's own sink list is not guarded.
    std::mutex sink_mutex;
};

Logger::Logger(std::unique_ptr<Backend> backend) : _backend(std::move(backend)) {
    _backend->logger.set_level(spdlog::level::debug);
}

Logger::~Logger() = default;

void Logger::log(LogLevel level, std::string_view message) {
    const std::string record = safe_log_text(message);
    const std::lock_guard lock(_backend->sink_mutex);
    _backend->logger.log(spdlog_level(level), "{}", record);
}

void Logger::log_lines(LogLevel level, std::string_view message,
                       const std::vector<std::string>& continuation) {
    std::string record = safe_log_text(message);
    for (const std::string& line : continuation) {
        record += '\n';
        record += safe_log_text(line);
    }
    const std::lock_guard lock(_backend->sink_mutex);
    _backend->logger.log(spdlog_level(level), "{}", record);
}

void Logger::write_to(const std::filesystem::path& path) {
    auto sink = std::make_shared<LogFileSink>(path, run_id());
    const std::lock_guard lock(_backend->sink_mutex);
    _backend->logger.sinks().assign({std::move(sink)});
}

void Logger::discard() {
    const std::lock_guard lock(_backend->sink_mutex);
    _backend->logger.sinks().assign({std::make_shared<spdlog::sinks::null_sink_mt>()});
}

const std::string& run_id() {
    static const std::string id = [] {
        std::random_device seed;
        return fmt::format("{:08x}", static_cast<std::uint32_t>(seed()));
    }();
    return id;
}

std::shared_ptr<Logger> get_logger() {
    static const std::shared_ptr<Logger> logger =
        std::make_shared<Logger>(std::make_unique<Logger::Backend>());
    return logger;
}

void stop_logging() {
    {
        const std::lock_guard lock(setup_mutex());
        current_log_path().clear();
    }
    get_logger()->discard();
}

namespace {

// Makes the file at `path` the log's output; false after printing why it could not.
bool open_log_file(Logger& logger, const std::filesystem::path& path) {
    try {
        logger.write_to(path);
        current_log_path() = path;
        return true;
    } catch (const std::system_error& error) {
        std::cout << "Warning: Could not create log file: " << error.code().message() << ": "
                  << path_to_utf8(path) << std::endl;
        return false;
    }
}

}  // namespace

std::shared_ptr<Logger> setup_logging(const std::filesystem::path& base_dir,
                                      const std::filesystem::path& fallback_folder,
                                      const std::filesystem::path& chosen_file) {
    const std::lock_guard lock(setup_mutex());
    auto logger = get_logger();
    current_log_path().clear();
    if (!chosen_file.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(chosen_file.parent_path(), ignored);
    }
    if (!open_log_file(*logger, chosen_file.empty() ? base_dir / LOG_FILE_NAME : chosen_file)) {
        bool opened = false;
        if (!fallback_folder.empty()) {
            std::error_code ignored;
            std::filesystem::create_directories(fallback_folder, ignored);
            opened = open_log_file(*logger, fallback_folder / LOG_FILE_NAME);
            if (opened) {
                std::cout << "Writing the log to " << path_to_utf8(fallback_folder / LOG_FILE_NAME)
                          << " instead" << std::endl;
            }
        }
        if (!opened) {
            logger->discard();
        }
    }
    logger->info(RULE_LINE);
    logger->info("Vireth Installer started");
    logger->info("Timestamp: {}", iso_timestamp_now());
    logger->info("Base directory: {}", path_to_utf8(base_dir));
    logger->info(RULE_LINE);
    return logger;
}

std::filesystem::path log_file_path() {
    const std::lock_guard lock(setup_mutex());
    return current_log_path();
}

FailureReport describe_failure(std::exception_ptr failure) {
    FailureReport report;
    if (!failure) {
        report.type_name = "none";
        report.description = "no failure";
        add_trace_line(report, "Exception (most recent failure first):");
        add_trace_line(report, "  none");
        return report;
    }
    describe_into(failure, report, 0);
    return report;
}

void log_with_trace(LogLevel level, std::string_view message, std::exception_ptr failure) {
    const FailureReport report = describe_failure(failure);
    get_logger()->log_lines(level, message, report.trace_lines);
}

std::string format_thousands(std::int64_t value) {
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3 + 1);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return value < 0 ? "-" + grouped : grouped;
}

std::string format_size(std::uint64_t bytes) {
    constexpr double KILOBYTE = 1024.0;
    const auto amount = static_cast<double>(bytes);
    if (amount >= KILOBYTE * KILOBYTE * KILOBYTE) {
        return fmt::format("{:.1f} GB", amount / (KILOBYTE * KILOBYTE * KILOBYTE));
    }
    if (amount >= KILOBYTE * KILOBYTE) {
        return fmt::format("{:.1f} MB", amount / (KILOBYTE * KILOBYTE));
    }
    if (amount >= KILOBYTE) {
        return fmt::format("{:.1f} KB", amount / KILOBYTE);
    }
    return fmt::format("{} bytes", bytes);
}

void log_exception(std::string_view message, std::exception_ptr failure) {
    const FailureReport report = describe_failure(failure);
    get_logger()->log_lines(LogLevel::ERROR, fmt::format("{}: {}", message, report.description),
                            report.trace_lines);
}

void log_shutdown() {
    get_logger()->info(RULE_LINE);
    get_logger()->info("Vireth Installer shutting down");
    get_logger()->info(RULE_LINE);
}

}  // namespace vireth
