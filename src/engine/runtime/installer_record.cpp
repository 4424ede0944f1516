#include "engine/runtime/installer_record.h"

#include <charconv>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/logger.h"
#include "engine/core/utf8.h"

namespace vireth::installer_record {

namespace fs = std::filesystem;

namespace {

// One "key value" line each:
//   process 4242
//   started 133512345678901234
//   batch C:\Games\Vireth\vcredist\install_vcredist.bat
std::string record_text(const fs::path& batch_path, const platform::ProcessIdentity& process) {
    return "process " + std::to_string(process.id) + "\nstarted " +
           std::to_string(process.start_time) + "\nbatch " + path_to_utf8(batch_path) + "\n";
}

template <typename Number>
bool parse_number(std::string_view text, Number& number) {
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, number);
    return error == std::errc() && end == last;
}

std::optional<Record> parse(const std::string& text) {
    Record record;
    bool has_process = false;
    bool has_start = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) {
            continue;
        }
        const std::string_view key = std::string_view(line).substr(0, blank);
        const std::string_view value = std::string_view(line).substr(blank + 1);
        if (key == "process") {
            has_process = parse_number(value, record.process.id);
        } else if (key == "started") {
            has_start = parse_number(value, record.process.start_time);
        } else if (key == "batch") {
            record.batch_path = utf8_to_path(value);
        }
    }
    if (!has_process || !has_start || record.batch_path.empty()) {
        return std::nullopt;
    }
    return record;
}

// Three short lines: a path of 32767 characters, as long as Windows allows, fits many times.
constexpr std::uint64_t LARGEST_RECORD = 256 * 1024;

std::optional<Record> read(const fs::path& folder) {
    const fs::path path = folder / RECORD_FILE_NAME;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) {
        return std::nullopt;
    }
    try {
        return parse(platform::read_own_file(path, LARGEST_RECORD));
    } catch (const platform::FileRefused& refused) {
        // The installer writes no links, FIFOs or hard links: one standing there is nobody's
        // record.
        get_logger()->warn("Not reading {}: it is {}", path_to_utf8(path), refused.found());
    } catch (const std::exception&) {
        // Gone meanwhile, or unreadable: no record either way.
    }
    return std::nullopt;
}

void remove_entry(const fs::path& path) {
    std::error_code error;
    if (platform::is_link_or_junction(path)) {
        platform::remove_link(path, error);
    } else {
        fs::remove(path, error);
    }
}

}  // namespace

void write(const fs::path& batch_path, const platform::ProcessIdentity& process) {
    const fs::path path = batch_path.parent_path() / RECORD_FILE_NAME;
    try {
        remove_entry(path);
        platform::NewFile file(path);
        const std::string text = record_text(batch_path, process);
        file.write(text.data(), text.size());
        file.close();
    } catch (const std::exception& failure) {
        get_logger()->warn("Cannot record the running installer in {}: {}", path_to_utf8(path),
                           failure.what());
    }
}

void remove(const fs::path& folder, const platform::ProcessIdentity& process) {
    const std::optional<Record> record = read(folder);
    if (record && record->process == process) {
        remove_entry(folder / RECORD_FILE_NAME);
    }
}

std::optional<Record> running_in(const fs::path& folder) {
    std::optional<Record> record = read(folder);
    // Anyone who can write the folder can write a record naming a process of theirs.
    if (record && platform::is_running_command_interpreter(record->process)) {
        return record;
    }
    return std::nullopt;
}

}  // namespace vireth::installer_record
