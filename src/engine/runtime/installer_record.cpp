#include "engine/runtime/installer_record.h"

#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/logger.h"
#include "engine/core/process_record.h"
#include "engine/core/utf8.h"

namespace vireth::installer_record {

namespace fs = std::filesystem;

namespace {

// The process's lines and the batch file's path (see process_record.h).
std::string record_text(const fs::path& batch_path, const platform::ProcessIdentity& process) {
    return process_record_text(process, "batch " + path_to_utf8(batch_path) + "\n");
}

std::optional<Record> parse(const std::string& text) {
    const std::map<std::string, std::string> fields = record_fields(text);
    const std::optional<platform::ProcessIdentity> process = recorded_process(fields);
    const auto batch = fields.find("batch");
    if (!process || batch == fields.end() || batch->second.empty()) {
        return std::nullopt;
    }
    return Record{*process, utf8_to_path(batch->second)};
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
