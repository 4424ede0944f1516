/*
 * Picks the proxy for one address out of Internet Options' text lists, without system calls. Both
 * lists are cut into entries by the same splitter. The bypass list is checked first and ends the
 * search on a match; otherwise the proxy entries are scanned for the best fit, which is returned
 * in libcurl's form.
 */
#include <cctype>
#include <vector>

#include "platform/system_proxy.h"

namespace vireth::platform {

namespace {

// The views point into the text behind `list`, which must outlive them.
std::vector<std::string_view> entries_of(std::string_view list) {
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    // Runs one step past the end so that the last entry is closed without a separator.
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == ';' || list[i] == ' ' || list[i] == '\t' ||
            list[i] == '\r' || list[i] == '\n') {
            // Skips the empty entries between neighbouring separators.
            if (i > start) {
                entries.push_back(list.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return entries;
}

char lower(char c) {
    // `tolower` is undefined for negative values, hence the unsigned cast.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// `pattern` with '*' for any run of characters, compared without regard to letter case.
bool matches(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) {
        return text.empty();
    }
    if (pattern.front() == '*') {
        for (std::size_t skip = 0; skip <= text.size(); ++skip) {
            if (matches(pattern.substr(1), text.substr(skip))) {
                return true;
            }
        }
        return false;
    }
    return !text.empty() && lower(pattern.front()) == lower(text.front()) &&
           matches(pattern.substr(1), text.substr(1));
}

bool bypassed(std::string_view bypass_list, std::string_view host) {
    for (const std::string_view entry : entries_of(bypass_list)) {
        // "<local>": every host name without a dot, as Internet Options means it.
        if (entry == "<local>" ? host.find('.') == std::string_view::npos : matches(entry, host)) {
            return true;
        }
    }
    return false;
}

// "proxy:3128" as libcurl takes it: a proxy without a scheme of its own is spoken to in HTTP,
// one given for "socks" is a SOCKS 4 proxy.
std::string in_curl_form(std::string_view address, bool socks) {
    if (address.find("://") != std::string_view::npos) {
        return std::string(address);
    }
    return (socks ? "socks4://" : "http://") + std::string(address);
}

}  // namespace

std::string proxy_from_list(std::string_view proxy_list, std::string_view bypass_list,
                            std::string_view scheme, std::string_view host) {
    if (bypassed(bypass_list, host)) {
        return {};
    }
    std::string for_every_scheme;
    std::string for_socks;
    for (const std::string_view entry : entries_of(proxy_list)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            // The first entry without a kind wins, yet the scan goes on, since a later entry for
            // the scheme itself takes precedence.
            if (for_every_scheme.empty()) {
                for_every_scheme = in_curl_form(entry, false);
            }
            continue;
        }
        const std::string_view kind = entry.substr(0, equals);
        const std::string_view address = entry.substr(equals + 1);
        if (address.empty()) {
            continue;
        }
        if (matches(kind, scheme)) {
            return in_curl_form(address, false);
        }
        if (matches(kind, "socks") && for_socks.empty()) {
            for_socks = in_curl_form(address, true);
        }
    }
    return !for_every_scheme.empty() ? for_every_scheme : for_socks;
}

}  // namespace vireth::platform
