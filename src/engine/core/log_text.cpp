#include "engine/core/log_text.h"

#include <fmt/format.h>

namespace vireth {

namespace {

bool is_scheme_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// Where the authority of an address ends: at its path, query or fragment, or at whatever
// cannot be part of an address in running text.
bool ends_authority(char c) {
    return c == '/' || c == '?' || c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
           c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

}  // namespace

std::string escape_control_characters(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        const auto after = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
        if (byte == '\n') {
            escaped += "\\n";
        } else if (byte == '\r') {
            escaped += "\\r";
        } else if (byte == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            escaped += fmt::format("\\x{:02x}", byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escaped += fmt::format("\\u{:04x}", next);  // C1 controls, U+0080..U+009F
            ++i;
        } else if (byte == 0xE2 && next == 0x80 && (after == 0xA8 || after == 0xA9)) {
            escaped += after == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    return escaped;
}

std::string mask_url_credentials(std::string_view text) {
    std::string masked;
    std::size_t copied = 0;
    for (std::size_t marker = text.find("://"); marker != std::string_view::npos;
         marker = text.find("://", marker + 3)) {
        if (marker == 0 || !is_scheme_character(text[marker - 1])) {
            continue;
        }
        const std::size_t authority = marker + 3;
        std::size_t end = authority;
        while (end < text.size() && !ends_authority(text[end])) {
            ++end;
        }
        const std::size_t at = text.substr(authority, end - authority).rfind('@');
        if (at == std::string_view::npos) {
            continue;
        }
        masked.append(text.substr(copied, authority - copied));
        masked += "***";
        copied = authority + at;  // from the '@' on
    }
    if (copied == 0) {
        return std::string(text);
    }
    masked.append(text.substr(copied));
    return masked;
}

std::string safe_log_text(std::string_view text) {
    return escape_control_characters(mask_url_credentials(text));
}

}  // namespace vireth
