#include "engine/client/client_record.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/client/client_files.h"
#include "engine/core/utf8.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

constexpr const char* RECORD_KIND = "vireth installed client";
constexpr int RECORD_VERSION = 1;

// A client of a million files with paths of 40 characters has a record of about 64 MiB (one
// line of its path, size and CRC-32 each); anything larger is not one of ours, and reading it
// would only cost memory. The same limit holds when a record is written, so that the installer
// never writes a record it would later refuse.
constexpr std::uint64_t LARGEST_RECORD = std::uint64_t{64} * 1024 * 1024;

[[noreturn]] void refuse(const std::string& why) {
    throw std::runtime_error("client record: " + why);
}

std::string read_record_text(const fs::path& path) {
    try {
        return platform::read_own_file(path, LARGEST_RECORD);
    } catch (const platform::FileRefused& refused) {
        refuse(path_to_utf8(path) + " is " + refused.found());
    }
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool is_lower_case_digest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool is_plain_component(std::string_view component) {
    if (component.empty() || component == "." || component == "..") {
        return false;
    }
    return std::none_of(component.begin(), component.end(), [](char c) {
        return c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// Reads a record as it is parsed, keeping only what it names: a DOM of a million files would
// cost ten times the text, and a planted record of small values far more. The members may
// come in any order; anything the record does not use is passed over.
class RecordParser final : public nlohmann::json_sax<nlohmann::json> {
public:
    ClientRecord take() {
        if (_kind != RECORD_KIND || _version != RECORD_VERSION) {
            refuse("not a record of this installer");
        }
        if (!_has_files) {
            refuse("no list of files");
        }
        if (!_has_archive) {
            refuse("no archive");
        }
        return std::move(_record);
    }

    bool null() override { return scalar({}); }
    bool boolean(bool) override { return scalar({}); }
    bool number_integer(number_integer_t) override { return scalar({}); }
    bool number_unsigned(number_unsigned_t value) override {
        return scalar({Scalar::UNSIGNED, {}, value});
    }
    bool number_float(number_float_t, const string_t&) override { return scalar({}); }
    bool string(string_t& value) override { return scalar({Scalar::STRING, std::move(value), 0}); }
    bool binary(binary_t&) override { return scalar({}); }

    bool start_object(std::size_t) override {
        if (_places.empty()) {
            _places.push_back(Place::ROOT);
            return true;
        }
        switch (_places.back()) {
            case Place::ROOT:
                if (_key == "archive") {
                    _has_archive = true;
                    _record.archive = {};
                    _places.push_back(Place::ARCHIVE);
                    return true;
                }
                refuse_misplaced();
                _places.push_back(Place::SKIPPED);
                return true;
            case Place::FILES:
            case Place::FILE:
                refuse(NOT_A_FILE);
            default:
                _places.push_back(Place::SKIPPED);
                return true;
        }
    }

    bool start_array(std::size_t) override {
        if (_places.empty()) {
            refuse("not a record of this installer");
        }
        switch (_places.back()) {
            case Place::ROOT:
                if (_key == "files") {
                    _has_files = true;
                    _record.files.clear();
                    _places.push_back(Place::FILES);
                    return true;
                }
                refuse_misplaced();
                _places.push_back(Place::SKIPPED);
                return true;
            case Place::FILES:
                _file = {};
                _field = 0;
                _places.push_back(Place::FILE);
                return true;
            case Place::FILE:
                refuse(NOT_A_FILE);
            default:
                _places.push_back(Place::SKIPPED);
                return true;
        }
    }

    bool key(string_t& name) override {
        _key = std::move(name);
        return true;
    }

    bool end_object() override { return end(); }
    bool end_array() override { return end(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        refuse("not a record of this installer");
    }

private:
    enum class Place { ROOT, ARCHIVE, FILES, FILE, SKIPPED };
    struct Scalar {
        enum Kind { OTHER, STRING, UNSIGNED } kind = OTHER;
        std::string text;
        std::uint64_t number = 0;
    };
    static constexpr const char* NOT_A_FILE = "a file that is not [path, size, crc(, sha256)]";

    // The record's own two members must hold what they name, or the record is not one.
    void refuse_misplaced() const {
        if (_key == "archive") {
            refuse("no archive");
        }
        if (_key == "files") {
            refuse("no list of files");
        }
    }

    bool scalar(Scalar value) {
        if (_places.empty()) {
            refuse("not a record of this installer");
        }
        switch (_places.back()) {
            case Place::ROOT:
                refuse_misplaced();
                if (_key == "record" && value.kind == Scalar::STRING) {
                    _kind = std::move(value.text);
                } else if (_key == "version" && value.kind == Scalar::UNSIGNED) {
                    _version = value.number;
                } else if (_key == "release") {
                    if (value.kind != Scalar::UNSIGNED) {
                        refuse("a release that is not a whole number");
                    }
                    _record.release = value.number;
                }
                return true;
            case Place::ARCHIVE:
                archive_member(std::move(value));
                return true;
            case Place::FILES:
                refuse(NOT_A_FILE);
            case Place::FILE:
                file_field(std::move(value));
                return true;
            case Place::SKIPPED:
                return true;
        }
        return true;
    }

    void archive_member(Scalar value) {
        ArchiveIdentity& archive = _record.archive;
        std::string* const text = _key == "url"         ? &archive.url
                                  : _key == "validator" ? &archive.validator
                                  : _key == "sha256"    ? &archive.sha256
                                                        : nullptr;
        if (text != nullptr) {
            if (value.kind != Scalar::STRING) {
                refuse("an archive whose " + _key + " is not text");
            }
            *text = std::move(value.text);
        } else if (_key == "length") {
            if (value.kind != Scalar::UNSIGNED) {
                refuse("an archive whose length is not a number of bytes");
            }
            archive.length = value.number;
        }
    }

    void file_field(Scalar value) {
        const Scalar::Kind expected =
            _field == 0 || _field == 3 ? Scalar::STRING : Scalar::UNSIGNED;
        if (_field > 3 || value.kind != expected) {
            refuse(NOT_A_FILE);
        }
        if (_field == 0) {
            _file.path = std::move(value.text);
            _sha256.clear();
        } else if (_field == 3) {
            if (!is_lower_case_digest(value.text)) {
                refuse("a SHA-256 that is not 64 lower-case hexadecimal digits");
            }
            _sha256 = std::move(value.text);
        } else if (_field == 1) {
            _file.size = value.number;
        } else if (value.number > 0xFFFFFFFFu) {
            refuse("a CRC-32 of more than 32 bits");
        } else {
            _file.crc = static_cast<std::uint32_t>(value.number);
        }
        ++_field;
    }

    bool end() {
        const Place ended = _places.back();
        _places.pop_back();
        if (ended == Place::FILE) {
            if (_field != 3 && _field != 4) {
                refuse(NOT_A_FILE);
            }
            if (!is_plain_record_path(_file.path)) {
                refuse("a path that is not plain: " + _file.path);
            }
            if (!_sha256.empty()) {
                _record.file_sha256[_file.path] = std::move(_sha256);
            }
            _record.files.push_back(std::move(_file));
        }
        return true;
    }

    std::vector<Place> _places;
    std::string _key;
    std::string _kind;
    std::uint64_t _version = 0;
    bool _has_archive = false;
    bool _has_files = false;
    ClientRecord _record;
    RecordedFile _file;
    std::string _sha256;
    int _field = 0;
};

ClientRecord parse_record(std::string_view text) {
    RecordParser parser;
    nlohmann::json::sax_parse(text, &parser);
    return parser.take();
}

// Reading a record by JSON's rules costs about half a microsecond a file, half the start-up's
// quick check of a large client. The list of files as write_client_record writes it is
// therefore read by hand here: the record before the list goes through the JSON reader on its
// own (with an empty list in place of the true one), and each line of the list must be
// ["path",size,crc] with a path that needs no escape and is plain, numbers as JSON writes them
// and the end of the record after the last. Anything else gives nothing, and the whole record
// is then read by JSON's rules, which alone decide what is refused and with which words.
constexpr std::string_view WRITTEN_LIST_START = ",\"files\":[\n";

class WrittenList {
public:
    explicit WrittenList(std::string_view text) : _text(text) {}

    std::optional<std::vector<RecordedFile>> files() {
        std::vector<RecordedFile> files;
        files.reserve(static_cast<std::size_t>(std::count(_text.begin(), _text.end(), '\n')));
        if (take("]}")) {
            return only_space_left() ? std::optional(std::move(files)) : std::nullopt;
        }
        for (;;) {
            RecordedFile file;
            std::uint64_t crc = 0;
            if (!take("[\"") || !path(file.path) || !take("\",") || !number(file.size) ||
                !take(",") || !number(crc) || crc > 0xFFFFFFFFu || !take("]") ||
                !is_plain_record_path(file.path)) {
                return std::nullopt;
            }
            file.crc = static_cast<std::uint32_t>(crc);
            files.push_back(std::move(file));
            if (take("\n]}")) {
                return only_space_left() ? std::optional(std::move(files)) : std::nullopt;
            }
            if (!take(",\n")) {
                return std::nullopt;
            }
        }
    }

private:
    bool take(std::string_view expected) {
        if (_text.substr(_at, expected.size()) != expected) {
            return false;
        }
        _at += expected.size();
        return true;
    }

    // Up to the closing quote; a path with an escape or a control character is left to JSON.
    bool path(std::string& into) {
        const std::size_t end = _text.find('"', _at);
        if (end == std::string_view::npos) {
            return false;
        }
        const std::string_view found = _text.substr(_at, end - _at);
        if (std::any_of(found.begin(), found.end(),
                        [](char c) { return c == '\\' || static_cast<unsigned char>(c) < 0x20; })) {
            return false;
        }
        into.assign(found);
        _at = end;
        return true;
    }

    // A number without sign, fraction or leading zero that fits in 64 bits.
    bool number(std::uint64_t& value) {
        const std::size_t start = _at;
        value = 0;
        while (_at < _text.size() && _text[_at] >= '0' && _text[_at] <= '9') {
            const auto digit = static_cast<std::uint64_t>(_text[_at] - '0');
            if (value > (UINT64_MAX - digit) / 10) {
                return false;
            }
            value = value * 10 + digit;
            ++_at;
        }
        const std::size_t digits = _at - start;
        return digits > 0 && (digits == 1 || _text[start] != '0');
    }

    bool only_space_left() const {
        return _text.find_first_not_of(" \t\r\n", _at) == std::string_view::npos;
    }

    std::string_view _text;
    std::size_t _at = 0;
};

std::optional<ClientRecord> read_written_form(std::string_view text) {
    const std::size_t list = text.find(WRITTEN_LIST_START);
    if (list == std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<std::vector<RecordedFile>> files =
        WrittenList(text.substr(list + WRITTEN_LIST_START.size())).files();
    if (!files) {
        return std::nullopt;
    }
    ClientRecord record;
    try {
        record = parse_record(std::string(text.substr(0, list)) + ",\"files\":[]}");
    } catch (const std::exception&) {
        return std::nullopt;  // the whole record's reading says why
    }
    record.files = std::move(*files);
    return record;
}

}  // namespace

fs::path client_record_path(const fs::path& base_dir) {
    return base_dir / CLIENT_RECORD_NAME;
}

std::optional<ClientRecord> read_client_record(const fs::path& base_dir) {
    const fs::path path = client_record_path(base_dir);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) {
        return std::nullopt;
    }
    const std::string text = read_record_text(path);
    if (std::optional<ClientRecord> record = read_written_form(text)) {
        return record;
    }
    return parse_record(text);
}

bool has_recorded_client(const std::filesystem::path& base_dir) {
    try {
        return read_client_record(base_dir).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

void write_client_record(const fs::path& path, const ClientRecord& record) {
    const auto dump = [](const nlohmann::json& value) {
        // A server's ETag is not bound to be UTF-8; what is not is written as U+FFFD.
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    nlohmann::json head = {{"record", RECORD_KIND},
                           {"version", RECORD_VERSION},
                           {"archive",
                            {{"url", record.archive.url},
                             {"validator", record.archive.validator},
                             {"length", record.archive.length},
                             {"sha256", record.archive.sha256}}}};
    if (record.release > 0) {
        head["release"] = record.release;
    }
    std::string text = dump(head);
    // One file to a line, so that a person comparing two records sees the files that differ.
    text.pop_back();
    text += ",\"files\":[\n";
    for (std::size_t i = 0; i < record.files.size(); ++i) {
        const RecordedFile& file = record.files[i];
        nlohmann::json line = nlohmann::json::array({file.path, file.size, file.crc});
        if (const auto digest = record.file_sha256.find(file.path);
            digest != record.file_sha256.end()) {
            line.push_back(digest->second);
        }
        text += dump(line);
        text += i + 1 < record.files.size() ? ",\n" : "\n";
    }
    text += "]}\n";
    if (text.size() > LARGEST_RECORD) {
        throw fs::filesystem_error("the client names more files than a record can hold", path,
                                   std::make_error_code(std::errc::file_too_large));
    }
    platform::NewFile file(path);
    file.write(text.data(), text.size());
    file.close();
}

bool is_plain_record_path(std::string_view path) {
    if (path.empty() || !is_valid_utf8(path)) {
        return false;
    }
    const std::string_view top = path.substr(0, path.find('/'));
    if (equal_ignoring_ascii_case(top, CLIENT_RECORD_NAME) ||
        equal_ignoring_ascii_case(top, CLIENT_STAGING_FOLDER_NAME)) {
        return false;
    }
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
    return installed.url == offered.url && installed.length == offered.length &&
           agree(installed.validator, offered.validator) && agree(installed.sha256, offered.sha256);
}

}  // namespace vireth
