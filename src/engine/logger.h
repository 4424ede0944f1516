#pragma once
// The installer log: one process-wide logger writing Vireth_Installer.log beside the
// executable, and the fixed wordings of the recurring events.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

namespace vireth {

using Logger = spdlog::logger;

inline constexpr const char* LOGGER_NAME = "Vireth_Installer";
inline constexpr const char* LOG_FILE_NAME = "Vireth_Installer.log";
inline constexpr const char* RULE_LINE =
    "============================================================";

// Opens <base_dir>/Vireth_Installer.log for appending and writes the header. A file that
// cannot be opened leaves the logger discarding and prints one warning to standard output.
std::shared_ptr<Logger> setup_logging(const std::filesystem::path& base_dir);

// The one logger; before setup_logging it discards every record.
std::shared_ptr<Logger> get_logger();

// Description and trace of a failure, as the log and the fatal-error reports show them.
struct FailureReport {
    std::string type_name;    // demangled C++ type of the exception
    std::string description;  // its message
    std::string trace;        // type and message of the failure and of every nested cause
};
FailureReport describe_failure(std::exception_ptr failure);

// Writes `message` at `level` with the failure's trace on the lines below it, as one record.
void log_with_trace(spdlog::level::level_enum level, std::string_view message,
                    std::exception_ptr failure);

// 1048576 -> "1,048,576".
std::string format_thousands(std::int64_t value);

void log_check_result(std::string_view check_name, std::string_view status,
                      std::string_view details = {});
void log_download_start(std::string_view url, const std::filesystem::path& dest_path);
void log_download_complete(const std::filesystem::path& dest_path, std::int64_t file_size);
void log_download_error(std::string_view url, std::string_view error);
void log_extraction_start(const std::filesystem::path& zip_path,
                          const std::filesystem::path& target_dir);
void log_extraction_complete(const std::filesystem::path& zip_path, std::int64_t file_count);
void log_installation_start(const std::filesystem::path& batch_path);
void log_installation_complete(const std::filesystem::path& batch_path, std::int64_t exit_code,
                               std::string_view output = {});
void log_cleanup(const std::filesystem::path& path, bool success);
void log_exception(std::string_view message, std::exception_ptr failure = std::current_exception());
void log_shutdown();

// "True" / "False", as every log line writes a boolean.
inline const char* bool_text(bool value) {
    return value ? "True" : "False";
}

}  // namespace vireth
