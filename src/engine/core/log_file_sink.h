#pragma once
// The log file's sink: "[YYYY-MM-DD HH:MM:SS] [LEVEL] [run id] message", CR LF after every line
// (continuation lines too, without the prefix), flushed after every record.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "platform/platform.h"

namespace vireth {

class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Throws std::system_error when the file cannot be opened for appending, or is no file of
    // the installer's own: a link, a FIFO or device, a file with other names (hard links).
    LogFileSink(const std::filesystem::path& path, std::string run_id);

    // The whole text one record becomes in the file.
    static std::string format_record(const spdlog::details::log_msg& record,
                                     std::string_view run_id);

protected:
    void sink_it_(const spdlog::details::log_msg& record) override;
    void flush_() override;

private:
    std::optional<platform::NewFile> _file;
    std::string _run_id;
};

}  // namespace vireth
