#include "engine/transfer/resume_record.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/logger.h"
#include "engine/core/own_folders.h"
#include "engine/core/utf8.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MAX_RECORD_SIZE = 64 * 1024;

void remove_file_itself(const fs::path& path) {
    std::error_code error;
    if (platform::is_link_or_junction(path)) {
        platform::remove_link(path, error);
    } else if (fs::is_regular_file(fs::symlink_status(path, error))) {
        fs::remove(path, error);
    }
}

}  // namespace

fs::path resume_record_path(const fs::path& dest_path) {
    fs::path record = dest_path;
    record += ".resume";
    return record;
}

void write_resume_record(const fs::path& dest_path, const ResumeRecord& record) {
    const fs::path path = resume_record_path(dest_path);
    remove_file_itself(path);
    nlohmann::json fields{
        {"url", record.url}, {"validator", record.validator}, {"length", record.length}};
    if (!record.validator_url.empty()) {
        fields["validator_url"] = record.validator_url;
    }
    const std::string text = fields.dump();
    platform::NewFile file(path);
    file.write(text.data(), text.size());
    file.close();
}

std::optional<ResumeRecord> read_resume_record(const fs::path& dest_path) {
    const fs::path path = resume_record_path(dest_path);
    if (!anything_at(path)) {
        return std::nullopt;
    }
    try {
        const std::string text = platform::read_own_file(path, MAX_RECORD_SIZE);
        const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        if (!parsed.is_object() || !parsed.value("url", nlohmann::json()).is_string() ||
            !parsed.value("validator", nlohmann::json()).is_string() ||
            !parsed.value("length", nlohmann::json()).is_number_integer()) {
            return std::nullopt;
        }
        ResumeRecord record;
        record.url = parsed["url"].get<std::string>();
        record.validator = parsed["validator"].get<std::string>();
        record.length = parsed["length"].get<std::int64_t>();
        if (const auto named_by = parsed.find("validator_url");
            named_by != parsed.end() && named_by->is_string()) {
            record.validator_url = named_by->get<std::string>();
        }
        if (record.url.empty() || record.validator.empty() || record.length < 0) {
            return std::nullopt;
        }
        return record;
    } catch (const platform::FileRefused& refused) {
        get_logger()->warn("Not reading the resume record {}: it is {}", path_to_utf8(path),
                           refused.found());
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::chrono::seconds> resume_record_age(const fs::path& dest_path) {
    std::error_code error;
    const auto written = fs::last_write_time(resume_record_path(dest_path), error);
    if (error) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                            written);
}

void remove_resume_record(const fs::path& dest_path) {
    remove_file_itself(resume_record_path(dest_path));
}

}  // namespace vireth
