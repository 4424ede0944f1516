#include "engine/core/config_loader.h"

#include <cstring>
#include <iostream>
#include <string>
#include <system_error>

#include "engine/core/config_keys.h"
#include "engine/core/ordered_json_reader.h"
#include "engine/core/utf8.h"
#include "platform/platform.h"

#ifndef VIRETH_DOWNLOAD_HOST
#define VIRETH_DOWNLOAD_HOST "downloads.vireth.example"
#endif

namespace vireth {

namespace {

constexpr const char* CONFIG_FILE_NAME = "config.json";

std::string download_url(std::string_view path) {
    return std::string("https://") + VIRETH_DOWNLOAD_HOST + std::string(path);
}

ConfigMap make_default_config() {
    ConfigMap defaults = ConfigMap::object();
    defaults[config_keys::REQUIRE_ADMIN] = true;
    defaults[config_keys::ENABLE_SCREEN_DIM] = true;
    defaults[config_keys::CLIENT_DOWNLOAD_URL] = download_url("/installers/virethclient.zip");
    defaults[config_keys::DIRECTX_ZIP_URL] = download_url("/installers/directx.zip");
    defaults[config_keys::VCREDIST_ZIP_URL] = download_url("/installers/vcredist.zip");
    defaults[config_keys::DIRECTX_FOLDER_NAME] = "directx";
    defaults[config_keys::VCREDIST_FOLDER_NAME] = "vcredist";
    defaults[config_keys::REQUIRED_ARCH] = "x64";
    defaults[config_keys::DIRECTX_DLLS] = {
        "d3dx9_29.dll",       "d3dx9_30.dll",  "d3dx9_31.dll",    "d3dx9_32.dll", "d3dx9_33.dll",
        "d3dx9_34.dll",       "d3dx9_35.dll",  "d3dx9_36.dll",    "d3dx9_37.dll", "d3dx9_38.dll",
        "d3dx9_39.dll",       "d3dx9_40.dll",  "d3dx9_41.dll",    "d3dx9_42.dll", "d3dx9_43.dll",
        "d3dcompiler_43.dll", "xinput1_3.dll", "x3daudio1_7.dll", "xaudio2_7.dll"};
    return defaults;
}

// A file that exists but cannot be used as JSON text; the caller falls back to the defaults.
struct UnusableFile {
    std::string reason;
};

// A configuration is a few kilobytes; a file far larger is not one, and would only cost memory.
constexpr std::uint64_t LARGEST_CONFIG_FILE = 4 * 1024 * 1024;

std::string read_whole_file(const std::filesystem::path& path) {
    try {
        return platform::read_own_file(path, LARGEST_CONFIG_FILE);
    } catch (const platform::FileRefused& refused) {
        throw UnusableFile{"'" + path.string() + "' is " + refused.found()};
    } catch (const std::filesystem::filesystem_error& failure) {
        throw UnusableFile{failure.code().message() + ": '" + path.string() + "'"};
    }
}

// Far deeper than any configuration needs, far shallower than what would exhaust a thread's
// stack: copying and destroying a JSON value recurses once per level.
constexpr std::size_t MAX_NESTING = 256;

// Counts brackets outside strings before the JSON library sees the text.
void check_nesting(const std::string& text) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t offset = 0; offset < text.size(); ++offset) {
        const char c = text[offset];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_NESTING) {
                throw UnusableFile{"nested deeper than " + std::to_string(MAX_NESTING) +
                                   " levels (char " + std::to_string(offset) + ")"};
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

nlohmann::ordered_json parse_object(const std::string& text) {
    // The JSON library skips a byte-order mark silently; the file format forbids one, so it
    // counts as malformed JSON here.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        throw UnusableFile{
            "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"};
    }
    check_nesting(text);
    nlohmann::ordered_json parsed;
    try {
        parsed = parse_ordered_json(text);
    } catch (const nlohmann::json::exception& error) {
        // Not only syntax errors: a number beyond the range of a double ("1e400") comes as an
        // out_of_range error, and is no more usable than a stray comma.
        throw UnusableFile{error.what()};
    }
    if (!parsed.is_object()) {
        throw ConfigError(
            std::string("config.json must hold a JSON object, not ") +
            (parsed.is_array() ? "an array" : std::string("a ") + parsed.type_name()));
    }
    return parsed;
}

}  // namespace

const ConfigMap DEFAULT_CONFIG = make_default_config();

std::filesystem::path get_base_dir() {
    return platform::executable_path().parent_path();
}

namespace {

// The parser's reason without the library's tag ("[json.exception.parse_error.101] ").
std::string readable_reason(const std::string& reason) {
    if (reason.rfind("[json.exception.", 0) == 0) {
        if (const std::size_t end = reason.find("] "); end != std::string::npos) {
            return reason.substr(end + 2);
        }
    }
    return reason;
}

struct FileOutcome {
    ConfigMap config;
    // The reason the file could not be used, as the parser gave it; empty when it was used.
    std::string unusable;
};

FileOutcome read_config_file(const std::filesystem::path& base_dir) {
    const std::filesystem::path path = base_dir / CONFIG_FILE_NAME;
    ConfigMap config = DEFAULT_CONFIG;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        return {config, {}};
    }
    try {
        const std::string text = read_whole_file(path);
        if (!is_valid_utf8(text)) {
            throw ConfigError("config.json is not valid UTF-8 text: '" + path.string() + "'");
        }
        overlay_members(config, parse_object(text));
    } catch (const UnusableFile& unusable) {
        return {DEFAULT_CONFIG, unusable.reason.empty() ? "unknown fault" : unusable.reason};
    }
    return {config, {}};
}

std::string problem_text(const std::string& unusable) {
    return unusable.empty() ? std::string()
                            : "config.json could not be used: " + readable_reason(unusable) +
                                  "; the defaults apply";
}

}  // namespace

ConfigMap load_config(const std::filesystem::path& base_dir) {
    return load_config_reporting(base_dir).config;
}

LoadedConfig load_config_reporting(const std::filesystem::path& base_dir) {
    FileOutcome outcome = read_config_file(base_dir);
    if (!outcome.unusable.empty()) {
        std::cout << "Warning: Failed to load config.json: " << outcome.unusable << '\n'
                  << "Using default configuration" << std::endl;
    }
    return {std::move(outcome.config), problem_text(outcome.unusable)};
}

std::string config_file_problem(const std::filesystem::path& base_dir) {
    return problem_text(read_config_file(base_dir).unusable);
}

ConfigMap load_config() {
    return load_config(get_base_dir());
}

bool is_flag_on(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::boolean:
            return value.get<bool>();
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return value.get<double>() != 0.0;
        case nlohmann::json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object:
            return !value.empty();
        default:
            return false;
    }
}

bool is_flag_on(const ConfigMap& config, std::string_view key) {
    const auto found = config.find(std::string(key));
    return found != config.end() && is_flag_on(*found);
}

std::string config_text(const ConfigMap& config, std::string_view key) {
    const auto fallback = DEFAULT_CONFIG.find(std::string(key));
    return config_text(config, key,
                       fallback != DEFAULT_CONFIG.end() && fallback->is_string()
                           ? fallback->get_ref<const std::string&>()
                           : std::string());
}

std::string config_text(const ConfigMap& config, std::string_view key, std::string_view fallback) {
    const auto found = config.find(std::string(key));
    if (found == config.end() || !found->is_string()) {
        return std::string(fallback);
    }
    return found->get<std::string>();
}

}  // namespace vireth
