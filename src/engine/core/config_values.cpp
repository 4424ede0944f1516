#include "engine/core/config_values.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "engine/core/byte_rate.h"
#include "engine/core/config_keys.h"

namespace vireth {

namespace {

constexpr std::size_t DIGEST_LENGTH = 64;
// Five tries ride out a dropped connection or two and a busy server; more than a hundred would
// keep a player waiting on a server that is gone.
constexpr int DEFAULT_ATTEMPTS = 5;
constexpr int MAX_DOWNLOAD_ATTEMPTS = 100;

constexpr std::array<const char*, 4> DIGEST_KEYS = {
    config_keys::VCREDIST_ZIP_SHA256, config_keys::DIRECTX_ZIP_SHA256,
    config_keys::CLIENT_ZIP_SHA256, config_keys::DEVELOPER_PASSWORD_SHA256};
constexpr std::array<const char*, 3> MIRROR_KEYS = {config_keys::CLIENT_DOWNLOAD_MIRRORS,
                                                    config_keys::DIRECTX_ZIP_MIRRORS,
                                                    config_keys::VCREDIST_ZIP_MIRRORS};
constexpr std::array<const char*, 7> TEXT_KEYS = {
    config_keys::CLIENT_DOWNLOAD_URL,  config_keys::DIRECTX_ZIP_URL,
    config_keys::VCREDIST_ZIP_URL,     config_keys::DIRECTX_FOLDER_NAME,
    config_keys::VCREDIST_FOLDER_NAME, config_keys::REQUIRED_ARCH,
    config_keys::SOURCE_FOLDER};

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view BLANKS = " \t\r\n";
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// "a number", "an array", "null": how a JSON value's kind reads in a message.
std::string kind_of(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::array:
            return "a list";
        case nlohmann::json::value_t::object:
            return "an object";
        case nlohmann::json::value_t::boolean:
            return "a boolean";
        case nlohmann::json::value_t::string:
            return "a text";
        default:
            return "a number";
    }
}

std::string default_text(const char* key) {
    const auto found = DEFAULT_CONFIG.find(key);
    return found == DEFAULT_CONFIG.end() ? std::string() : found->get<std::string>();
}

std::optional<int> attempts_value(const nlohmann::ordered_json& value) {
    if (!value.is_number_integer() && !value.is_number_unsigned()) {
        return std::nullopt;
    }
    const std::int64_t attempts = value.get<std::int64_t>();
    if (attempts < 1 || attempts > MAX_DOWNLOAD_ATTEMPTS) {
        return std::nullopt;
    }
    return static_cast<int>(attempts);
}

// What a mirror list holds that is not used, one line each.
void mirror_warnings(const ConfigMap& config, const char* key, std::vector<std::string>& warnings) {
    const auto found = config.find(key);
    if (found == config.end()) {
        return;
    }
    if (!found->is_array()) {
        warnings.push_back("Configuration key " + std::string(key) + " is " + kind_of(*found) +
                           ", not a list of https addresses; no mirrors are used");
        return;
    }
    for (const auto& entry : *found) {
        if (!entry.is_string()) {
            warnings.push_back("Configuration key " + std::string(key) + " holds " +
                               kind_of(entry) + " among its addresses; it is skipped");
        } else if (!is_https_address(entry.get_ref<const std::string&>())) {
            warnings.push_back("Configuration key " + std::string(key) + " holds '" +
                               entry.get<std::string>() +
                               "', which is not an https address; it is skipped");
        }
    }
}

// A rate as config.json may give it: a whole number of bytes a second, or a text byte_rate.h reads.
std::optional<std::int64_t> rate_value(const nlohmann::ordered_json& value) {
    if (value.is_number_unsigned()) {
        const auto rate = value.get<std::uint64_t>();
        if (rate <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(rate);
        }
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto rate = value.get<std::int64_t>();
        return rate >= 0 ? std::optional<std::int64_t>(rate) : std::nullopt;
    }
    if (value.is_string()) {
        return parse_byte_rate(trimmed(value.get_ref<const std::string&>()));
    }
    return std::nullopt;
}

}  // namespace

bool is_https_address(std::string_view address) {
    constexpr std::string_view SCHEME = "https://";
    if (address.size() <= SCHEME.size() || address[SCHEME.size()] == '/') {
        return false;
    }
    for (std::size_t i = 0; i < SCHEME.size(); ++i) {
        const char c = address[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != SCHEME[i]) {
            return false;
        }
    }
    return std::none_of(address.begin(), address.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; });
}

DigestSetting digest_setting(const ConfigMap& config, std::string_view key) {
    DigestSetting setting;
    const auto found = config.find(std::string(key));
    if (found == config.end()) {
        return setting;
    }
    if (!found->is_string()) {
        setting.error = "Invalid " + std::string(key) + ": " + kind_of(*found) +
                        " where a SHA-256 digest of 64 hexadecimal digits is expected";
        return setting;
    }
    std::string digest(trimmed(found->get_ref<const std::string&>()));
    for (char& c : digest) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    bool well_formed = digest.size() == DIGEST_LENGTH;
    for (const char c : digest) {
        well_formed = well_formed && is_hex_digit(c);
    }
    if (!digest.empty() && !well_formed) {
        setting.error = "Invalid " + std::string(key) + ": a text of " +
                        std::to_string(digest.size()) +
                        " characters where a SHA-256 digest of 64 hexadecimal digits is expected";
        return setting;
    }
    setting.digest = std::move(digest);
    return setting;
}

namespace {

// The fewest single-character insertions, deletions and substitutions that turn one into the
// other (Levenshtein's distance).
std::size_t edit_distance(std::string_view from, std::string_view to) {
    std::vector<std::size_t> row(to.size() + 1);
    for (std::size_t column = 0; column <= to.size(); ++column) {
        row[column] = column;
    }
    for (std::size_t line = 1; line <= from.size(); ++line) {
        std::size_t diagonal = row[0];
        row[0] = line;
        for (std::size_t column = 1; column <= to.size(); ++column) {
            const std::size_t above = row[column];
            row[column] = std::min({above + 1, row[column - 1] + 1,
                                    diagonal + (from[line - 1] == to[column - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[to.size()];
}

const char* nearest_known_key(std::string_view key) {
    const char* nearest = config_keys::ALL.front();
    std::size_t best = edit_distance(key, nearest);
    for (const char* known : config_keys::ALL) {
        if (const std::size_t distance = edit_distance(key, known); distance < best) {
            nearest = known;
            best = distance;
        }
    }
    return nearest;
}

}  // namespace

std::vector<std::string> unknown_key_warnings(const ConfigMap& config) {
    std::vector<std::string> warnings;
    for (const auto& member : config.items()) {
        const std::string& key = member.key();
        const bool known = std::any_of(config_keys::ALL.begin(), config_keys::ALL.end(),
                                       [&key](const char* name) { return key == name; });
        if (!known) {
            warnings.push_back("Unknown configuration key '" + key +
                               "' is ignored; did you mean '" + nearest_known_key(key) + "'?");
        }
    }
    return warnings;
}

std::vector<std::string> config_type_warnings(const ConfigMap& config) {
    std::vector<std::string> warnings;
    for (const char* key : TEXT_KEYS) {
        const auto found = config.find(key);
        if (found != config.end() && !found->is_string()) {
            warnings.push_back("Configuration key " + std::string(key) + " is " + kind_of(*found) +
                               ", not a text; using the default '" + default_text(key) + "'");
        }
    }
    if (const auto dlls = config.find(config_keys::DIRECTX_DLLS); dlls != config.end()) {
        if (!dlls->is_array()) {
            warnings.push_back("Configuration key directx_dlls is " + kind_of(*dlls) +
                               ", not a list of names; using the default list");
        } else {
            for (const auto& name : *dlls) {
                if (!name.is_string()) {
                    warnings.push_back("Configuration key directx_dlls holds " + kind_of(name) +
                                       " among its names; it is skipped");
                }
            }
        }
    }
    if (const auto attempts = config.find(config_keys::DOWNLOAD_ATTEMPTS);
        attempts != config.end() && !attempts_value(*attempts)) {
        warnings.push_back("Configuration key download_attempts is " + kind_of(*attempts) +
                           ", not a whole number from 1 to " +
                           std::to_string(MAX_DOWNLOAD_ATTEMPTS) + "; using the default " +
                           std::to_string(DEFAULT_ATTEMPTS));
    }
    if (const auto rate = config.find(config_keys::DOWNLOAD_RATE_LIMIT);
        rate != config.end() && !rate_value(*rate)) {
        std::string given = kind_of(*rate);
        if (rate->is_string()) {
            given = "the text '" + rate->get<std::string>() + "'";
        } else if (rate->is_number()) {
            given = "the number " + rate->dump();
        }
        warnings.push_back("Configuration key download_rate_limit is " + given +
                           ", not a rate in bytes a second (a whole number, or one with K or M "
                           "such as 512K or 2M); it is ignored and downloads are not limited");
    }
    for (const char* key : MIRROR_KEYS) {
        mirror_warnings(config, key, warnings);
    }
    for (const char* key : DIGEST_KEYS) {
        if (const DigestSetting setting = digest_setting(config, key); !setting.error.empty()) {
            warnings.push_back(setting.error + "; what relies on it fails until it is mended");
        }
    }
    return warnings;
}

int download_attempts(const ConfigMap& config) {
    const auto found = config.find(config_keys::DOWNLOAD_ATTEMPTS);
    if (found == config.end()) {
        return DEFAULT_ATTEMPTS;
    }
    return attempts_value(*found).value_or(DEFAULT_ATTEMPTS);
}

std::int64_t download_rate_limit(const ConfigMap& config) {
    const auto found = config.find(config_keys::DOWNLOAD_RATE_LIMIT);
    if (found == config.end()) {
        return 0;
    }
    return rate_value(*found).value_or(0);
}

std::vector<std::string> mirror_addresses(const ConfigMap& config, std::string_view key) {
    std::vector<std::string> addresses;
    const auto found = config.find(std::string(key));
    if (found == config.end() || !found->is_array()) {
        return addresses;
    }
    for (const auto& entry : *found) {
        if (entry.is_string() && is_https_address(entry.get_ref<const std::string&>()) &&
            std::find(addresses.begin(), addresses.end(), entry.get<std::string>()) ==
                addresses.end()) {
            addresses.push_back(entry.get<std::string>());
        }
    }
    return addresses;
}

std::vector<std::string> directx_dll_names(const ConfigMap& config) {
    auto found = config.find(config_keys::DIRECTX_DLLS);
    if (found == config.end() || !found->is_array()) {
        found = DEFAULT_CONFIG.find(config_keys::DIRECTX_DLLS);
    }
    std::vector<std::string> names;
    for (const auto& item : *found) {
        if (item.is_string()) {
            names.push_back(item.get<std::string>());
        }
    }
    return names;
}

}  // namespace vireth
