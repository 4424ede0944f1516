#pragma once
// The installer log: one process-wide logger writing Vireth_Installer.log beside the
// executable, and the fixed wordings of the recurring events.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vireth {

// The levels a record is written at, named in the file as DEBUG, INFO, WARNING, ERROR, CRITICAL.
enum class LogLevel { DEBUG, INFO, WARNING, ERROR, CRITICAL };

// The installer's one logger. Records are formatted here (fmt's syntax, checked at compile time)
// and written by a backend of the logging library, which no header of ours shows: every record
// to the file, serialised between threads and flushed at once. Safe from any thread.
class Logger {
public:
    struct Backend;  // the logging library behind the logger (logger.cpp)

    explicit Logger(std::unique_ptr<Backend> backend);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    template <typename... Arguments>
    void debug(fmt::format_string<Arguments...> format, Arguments&&... arguments) {
        log(LogLevel::DEBUG, fmt::format(format, std::forward<Arguments>(arguments)...));
    }
    template <typename... Arguments>
    void info(fmt::format_string<Arguments...> format, Arguments&&... arguments) {
        log(LogLevel::INFO, fmt::format(format, std::forward<Arguments>(arguments)...));
    }
    template <typename... Arguments>
    void warn(fmt::format_string<Arguments...> format, Arguments&&... arguments) {
        log(LogLevel::WARNING, fmt::format(format, std::forward<Arguments>(arguments)...));
    }
    template <typename... Arguments>
    void error(fmt::format_string<Arguments...> format, Arguments&&... arguments) {
        log(LogLevel::ERROR, fmt::format(format, std::forward<Arguments>(arguments)...));
    }
    template <typename... Arguments>
    void critical(fmt::format_string<Arguments...> format, Arguments&&... arguments) {
        log(LogLevel::CRITICAL, fmt::format(format, std::forward<Arguments>(arguments)...));
    }

    // One record, one line: control characters in the message are escaped and passwords in
    // addresses masked (see log_text.h), since messages carry text from outside.
    void log(LogLevel level, std::string_view message);

    // One record of several lines: the message, then each of `continuation` on a line of its
    // own; each line is made safe as `log` makes a message. For traces, whose lines belong to
    // one event.
    void log_lines(LogLevel level, std::string_view message,
                   const std::vector<std::string>& continuation);

    // Writes to the file at `path` from now on; throws std::system_error when it cannot be
    // opened for appending.
    void write_to(const std::filesystem::path& path);
    // Discards every later record.
    void discard();

private:
    std::unique_ptr<Backend> _backend;
};

inline constexpr const char* LOGGER_NAME = "Vireth_Installer";
inline constexpr const char* LOG_FILE_NAME = "Vireth_Installer.log";
inline constexpr const char* RULE_LINE =
    "============================================================";

// Opens <base_dir>/Vireth_Installer.log for appending and writes the header. A file that
// cannot be opened prints one warning to standard output; the log then goes to
// <fallback_folder>/Vireth_Installer.log (the folder created when missing) when one is given and
// can be written, with a second line saying where, and is discarded otherwise.
// A `chosen_file` (an administrator's --log) takes the place of the game folder's log.
std::shared_ptr<Logger> setup_logging(const std::filesystem::path& base_dir,
                                      const std::filesystem::path& fallback_folder = {},
                                      const std::filesystem::path& chosen_file = {});

// The file the log is written to now; empty while records are discarded.
std::filesystem::path log_file_path();

// The one logger; before setup_logging it discards every record.
std::shared_ptr<Logger> get_logger();

// This run's id: eight hexadecimal digits, the same for the whole process, written on every
// record as "[time] [LEVEL] [run id] message" so that runs sharing one log can be told apart.
const std::string& run_id();

// Closes the log file: later records are discarded until setup_logging opens one again.
void stop_logging();

// Description and trace of a failure, as the log and the fatal-error reports show them.
struct FailureReport {
    std::string type_name;    // demangled C++ type of the exception
    std::string description;  // its message
    std::string trace;        // type and message of the failure and of every nested cause
    std::vector<std::string> trace_lines;  // the same, one entry per line of `trace`
};
FailureReport describe_failure(std::exception_ptr failure);

// Writes `message` at `level` with the failure's trace on the lines below it, as one record.
// A message of the failure that holds line breaks stays on its line, escaped.
void log_with_trace(LogLevel level, std::string_view message, std::exception_ptr failure);

// 1048576 -> "1,048,576".
std::string format_thousands(std::int64_t value);

// A size as a person reads it: "5.2 GB", "850.0 MB", "12.0 KB", "900 bytes" (units of 1024).
std::string format_size(std::uint64_t bytes);

// The wordings of each part's events live with it: downloads in transfer/download_events.h,
// extractions in zip/extraction_events.h, installer runs and clean-ups in
// runtime/runtime_events.h, check results in requirements/check_events.h.
void log_exception(std::string_view message, std::exception_ptr failure = std::current_exception());
void log_shutdown();

// "True" / "False", as every log line writes a boolean.
inline const char* bool_text(bool value) {
    return value ? "True" : "False";
}

}  // namespace vireth
