#include "engine/core/file_address.h"

#include <string>

#include "engine/core/utf8.h"
#include "platform/ascii_case.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

int hex_value(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

// "%20" and the like decoded; nothing for a broken escape or one that decodes to a zero byte.
std::optional<std::string> percent_decoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

}  // namespace

std::optional<fs::path> file_address_path(std::string_view address) {
    constexpr std::string_view SCHEME = "file:";
    if (address.size() <= SCHEME.size() ||
        platform::ascii_lower_case(address.substr(0, SCHEME.size())) != SCHEME) {
        return std::nullopt;
    }
    std::string_view rest = address.substr(SCHEME.size());
    std::string host;
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        host = platform::ascii_lower_case(rest.substr(0, slash));
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with("/") || rest.find_first_of("?#") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::string> path = percent_decoded(rest);
    if (!path || path->back() == '/') {
        return std::nullopt;
    }
    if (!host.empty() && host != "localhost") {
#ifdef _WIN32
        return utf8_to_path("//" + host + *path);
#else
        return std::nullopt;
#endif
    }
#ifdef _WIN32
    // "/C:/games/x.zip": the drive's letter follows the slash that begins every path.
    if (path->size() >= 3 && (*path)[2] == ':') {
        return utf8_to_path(path->substr(1));
    }
#endif
    return utf8_to_path(*path);
}

}  // namespace vireth
