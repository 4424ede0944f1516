/*
 * Reads and writes the JSON record of what was installed: the archive's identity and a path, size
 * and CRC-32 for each file. Reading is strict, because the recorded paths are joined to the game
 * folder to find files there: one bad entry refuses the whole record with an exception, while an
 * absent record gives nullopt. same_archive tells whether two identities mean the same download.
 */
#include "engine/client_record.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/client_files.h"
#include "engine/utf8.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

constexpr const char* RECORD_KIND = "vireth installed client";
// The reader accepts this number alone, so raising it makes every record written before unusable.
constexpr int RECORD_VERSION = 1;

// A record of a million files stays well below this; anything larger is not one of ours, and
// reading it whole would only cost memory.
constexpr std::uint64_t LARGEST_RECORD = std::uint64_t{512} * 1024 * 1024;

[[noreturn]] void refuse(const std::string& why) {
    throw std::runtime_error("client record: " + why);
}

std::string read_record_text(const fs::path& path) {
    platform::ReadOnlyFile file(path);
    if (file.size() > LARGEST_RECORD) {
        refuse("too large to be a record");
    }
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    text.resize(file.read_at(0, text.data(), text.size()));
    return text;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool is_plain_component(std::string_view component) {
    if (component.empty() || component == "." || component == "..") {
        return false;
    }
    return std::none_of(component.begin(), component.end(), [](char c) {
        // Without the cast, the bytes of non-ASCII names would be negative where char is signed,
        // fall below 0x20 and be refused. Backslash and colon have a meaning of their own in
        // Windows paths.
        return c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

ArchiveIdentity parse_identity(const nlohmann::json& archive) {
    if (!archive.is_object()) {
        refuse("no archive");
    }
    ArchiveIdentity identity;
    // Absent fields become empty or 0, and same_archive takes an empty validator or sha256 as
    // unknown; a field of the wrong type throws.
    identity.url = archive.value("url", "");
    identity.validator = archive.value("validator", "");
    identity.length = archive.value("length", std::uint64_t{0});
    identity.sha256 = archive.value("sha256", "");
    return identity;
}

RecordedFile parse_file(const nlohmann::json& file) {
    // Takes an entry such as ["main.exe", 1024, 77]. The element count is tested before the
    // elements are touched, and negative or fractional numbers are refused.
    if (!file.is_array() || file.size() != 3 || !file[0].is_string() ||
        !file[1].is_number_unsigned() || !file[2].is_number_unsigned()) {
        refuse("a file that is not [path, size, crc]");
    }
    RecordedFile recorded{file[0].get<std::string>(), file[1].get<std::uint64_t>(), 0};
    const auto crc = file[2].get<std::uint64_t>();
    // Checked at 64 bits: 4294967296 would otherwise become 0 in the narrowing below.
    if (crc > 0xFFFFFFFFu) {
        refuse("a CRC-32 of more than 32 bits");
    }
    recorded.crc = static_cast<std::uint32_t>(crc);
    if (!is_plain_record_path(recorded.path)) {
        refuse("a path that is not plain: " + recorded.path);
    }
    return recorded;
}

}  // namespace

fs::path client_record_path(const fs::path& base_dir) {
    return base_dir / CLIENT_RECORD_NAME;
}

std::optional<ClientRecord> read_client_record(const fs::path& base_dir) {
    const fs::path path = client_record_path(base_dir);
    std::error_code error;
    // symlink_status does not follow links, so a dangling link does not pass for an absent record.
    if (!fs::exists(fs::symlink_status(path, error))) {
        return std::nullopt;
    }
    // With exceptions off, broken JSON gives a discarded value, which is not an object and is
    // refused below.
    const nlohmann::json json = nlohmann::json::parse(read_record_text(path), nullptr, false);
    if (!json.is_object() || json.value("record", "") != RECORD_KIND ||
        json.value("version", 0) != RECORD_VERSION) {
        refuse("not a record of this installer");
    }
    const auto files = json.find("files");
    if (files == json.end() || !files->is_array()) {
        refuse("no list of files");
    }
    ClientRecord record;
    record.archive = parse_identity(json.value("archive", nlohmann::json()));
    record.files.reserve(files->size());
    for (const nlohmann::json& file : *files) {
        record.files.push_back(parse_file(file));
    }
    return record;
}

bool has_recorded_client(const std::filesystem::path& base_dir) {
    try {
        return read_client_record(base_dir).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

// Takes the record's own path, not the base folder, which lets a new record be written below the
// incoming folder and moved in by apply_client_patch.
void write_client_record(const fs::path& path, const ClientRecord& record) {
    const auto dump = [](const nlohmann::json& value) {
        // A server's ETag is not bound to be UTF-8; what is not is written as U+FFFD.
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string text = dump({{"record", RECORD_KIND},
                             {"version", RECORD_VERSION},
                             {"archive",
                              {{"url", record.archive.url},
                               {"validator", record.archive.validator},
                               {"length", record.archive.length},
                               {"sha256", record.archive.sha256}}}});
    // One file to a line, so that a person comparing two records sees the files that differ.
    text.pop_back();
    // pop_back took off the closing brace, so the list continues the same object; the brace comes
    // back at the end. The last file gets no comma, which JSON would refuse.
    text += ",\"files\":[\n";
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        const RecordedFile& file = record.files[i];
        text += dump(nlohmann::json::array({file.path, file.size, file.crc}));
        text += i + 1 < record.files.size() ? ",\n" : "\n";
    }
    text += "]}\n";
    platform::NewFile file(path);
    file.write(text.data(), text.size());
    file.close();
}

bool is_plain_record_path(std::string_view path) {
    if (path.empty() || !is_valid_utf8(path)) {
        return false;
    }
    // Only the top level is reserved: "virethclient.staging/a" is refused in upper or lower case,
    // "data/virethclient.staging" is not.
    const std::string_view top = path.substr(0, path.find('/'));
    if (equal_ignoring_ascii_case(top, CLIENT_RECORD_NAME) ||
        equal_ignoring_ascii_case(top, CLIENT_STAGING_FOLDER_NAME)) {
        return false;
    }
    // Each part is checked, so "data/../a", "/a" and "a/" are refused, the latter two for an empty
    // part.
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find('/', start);
        if (!is_plain_component(path.substr(start, end - start))) {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

bool same_archive(const ArchiveIdentity& installed, const ArchiveIdentity& offered) {
    const auto agree = [](const std::string& a, const std::string& b) {
        return a.empty() || b.empty() || a == b;
    };
    // Address and length must be equal. An empty validator or checksum on either side decides
    // nothing, so "" and "abc" agree while "abc" and "abd" do not.
    return installed.url == offered.url && installed.length == offered.length &&
           agree(installed.validator, offered.validator) && agree(installed.sha256, offered.sha256);
}

}  // namespace vireth
