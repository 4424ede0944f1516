#pragma once
// Where the installer lives and how it is configured: the built-in defaults overlaid by the
// optional config.json beside the executable. The file is never written.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vireth {

// Key -> JSON value, in insertion order: the defaults first, then the file's further keys.
using ConfigMap = nlohmann::ordered_json;

// The nine built-in defaults. Every load starts from a fresh copy.
extern const ConfigMap DEFAULT_CONFIG;

// A config.json that cannot be used at all: bytes that are not UTF-8, or a top-level value
// that is not an object. Start-up treats it as fatal.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder holding the running executable, links resolved, computed anew on every call.
std::filesystem::path get_base_dir();

// Defaults overlaid by <base_dir>/config.json. An unreadable or malformed file prints two
// warning lines and yields the defaults; see ConfigError for what is thrown.
ConfigMap load_config(const std::filesystem::path& base_dir);
ConfigMap load_config();

// The same map, with why config.json could not be used where it could not be ("config.json
// could not be used: parse error at line 3, column 1: ...; the defaults apply"): empty where
// the file was used or is absent, for the log and the window. Prints as load_config does.
struct LoadedConfig {
    ConfigMap config;
    std::string file_problem;
};
LoadedConfig load_config_reporting(const std::filesystem::path& base_dir);
// That reason alone, read anew and printing nothing (for the window, after start-up).
std::string config_file_problem(const std::filesystem::path& base_dir);

// The flag reading rule: on for true, a non-zero number, or a non-empty text, list or object.
bool is_flag_on(const nlohmann::ordered_json& value);
bool is_flag_on(const ConfigMap& config, std::string_view key);

// A text setting, or the fallback when the key is absent or not a text.
std::string config_text(const ConfigMap& config, std::string_view key, std::string_view fallback);
// The same with the built-in default as the fallback (empty for a key without one).
std::string config_text(const ConfigMap& config, std::string_view key);

}  // namespace vireth
