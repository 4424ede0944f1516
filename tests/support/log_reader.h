#pragma once
// Reads the installer log back as its messages, without the time and level prefix.

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vireth::test_support {

struct LogLine {
    std::string level;    // empty for a continuation line
    std::string run;      // the run id of the record; empty for a continuation line
    std::string message;  // the whole line when it is a continuation line
};

inline std::vector<LogLine> read_log(const std::filesystem::path& log_path) {
    static const std::regex PREFIX(
        R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] \[([A-Z]+)\] \[([0-9a-f]{8})\] (.*)$)");
    std::vector<LogLine> lines;
    std::istringstream stream(read_file(log_path));
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::smatch match;
        if (std::regex_match(line, match, PREFIX)) {
            lines.push_back({match[1], match[2], match[3]});
        } else {
            lines.push_back({"", "", line});
        }
    }
    return lines;
}

inline std::vector<std::string> log_messages(const std::filesystem::path& log_path) {
    std::vector<std::string> messages;
    for (const LogLine& line : read_log(log_path)) {
        messages.push_back(line.level.empty() ? line.message : line.level + " " + line.message);
    }
    return messages;
}

}  // namespace vireth::test_support
