#pragma once

#include <string_view>

namespace vireth {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace vireth

#include <filesystem>
#include <string>

namespace vireth {

// A path as UTF-8 text, the form every log line and message uses on every system.
std::string path_to_utf8(const std::filesystem::path& path);

// The inverse: a path from UTF-8 text.
std::filesystem::path utf8_to_path(std::string_view text);

}  // namespace vireth
