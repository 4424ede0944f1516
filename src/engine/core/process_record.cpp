#include "engine/core/process_record.h"

#include <charconv>
#include <sstream>
#include <string_view>
#include <system_error>

namespace vireth {

namespace {

template <typename Number>
bool parse_number(std::string_view text, Number& number) {
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, number);
    return error == std::errc() && end == last;
}

}  // namespace

std::string process_record_text(const platform::ProcessIdentity& process, const std::string& more) {
    return "process " + std::to_string(process.id) + "\nstarted " +
           std::to_string(process.start_time) + "\n" + more;
}

std::map<std::string, std::string> record_fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos) {
            fields[line.substr(0, blank)] = line.substr(blank + 1);
        }
    }
    return fields;
}

std::optional<platform::ProcessIdentity> recorded_process(
    const std::map<std::string, std::string>& fields) {
    const auto id = fields.find("process");
    const auto started = fields.find("started");
    platform::ProcessIdentity process;
    if (id == fields.end() || started == fields.end() || !parse_number(id->second, process.id) ||
        !parse_number(started->second, process.start_time)) {
        return std::nullopt;
    }
    return process;
}

}  // namespace vireth
