#include "engine/zip/zip_entry_path.h"

#include <string>
#include <vector>

#include "engine/core/utf8.h"

namespace vireth {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "C:" or "\\server\share", as Windows would read the start of the name.
std::string_view strip_prefix(std::string_view name) {
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') {
        return name.substr(2);
    }
    if (name.size() >= 3 && is_separator(name[0]) && is_separator(name[1]) &&
        !is_separator(name[2])) {
        std::size_t host_end = 2;
        while (host_end < name.size() && !is_separator(name[host_end])) {
            ++host_end;
        }
        if (host_end == name.size()) {
            return name;
        }
        std::size_t share_end = host_end + 1;
        if (share_end < name.size() && is_separator(name[share_end])) {
            return name;  // "\\host\\..." names no share
        }
        while (share_end < name.size() && !is_separator(name[share_end])) {
            ++share_end;
        }
        return name.substr(share_end);
    }
    return name;
}

// Windows drops the dots and blanks that end a name ("data." opens "data"), so they are
// dropped here as well: the entry lands where Windows would put it, and the plan compares the
// names that Windows would compare. A component of dots alone ("..") leaves nothing.
std::string_view without_trailing_dots_and_blanks(std::string_view component) {
    while (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
        component.remove_suffix(1);
    }
    return component;
}

// U+0000 to U+001F, U+007F and U+0080 to U+009F (in UTF-8, C2 80 to C2 9F). A line break in a
// file name would forge a line of the log, and Windows refuses most of them anyway.
bool holds_control_character(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const bool c1 = byte == 0xC2 && i + 1 < name.size() &&
                        static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            return true;
        }
    }
    return false;
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Windows opens a device, not a file, for these names with any extension ("nul.txt"), and
// ignores blanks before the extension ("CON .log").
bool names_a_device(std::string_view component) {
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    std::string upper;
    for (const char c : stem) {
        upper += ascii_upper(c);
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$") {
        return true;
    }
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) {
        return false;
    }
    const std::string_view number = std::string_view(upper).substr(3);
    // A digit, or the superscripts one to three, which Windows counts as digits here.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

std::string clean_component(std::string_view component) {
    std::string cleaned(component);
    for (char& c : cleaned) {
        switch (c) {
            case ':':
            case '<':
            case '>':
            case '|':
            case '"':
            case '?':
            case '*':
                c = '_';
                break;
            default:
                break;
        }
    }
    return cleaned;
}

}  // namespace

ZipEntryPath clean_entry_path(std::string_view name) {
    ZipEntryPath result;
    result.is_folder = !name.empty() && is_separator(name.back());
    if (holds_control_character(name)) {
        result.refusal = "holds a control character";
    }
    std::string_view rest = strip_prefix(name);
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !is_separator(rest[end])) {
            ++end;
        }
        const std::string_view component = without_trailing_dots_and_blanks(rest.substr(0, end));
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (component.empty()) {
            continue;
        }
        if (result.refusal.empty() && names_a_device(component)) {
            result.refusal = "names the Windows device " + std::string(component);
        }
        result.relative /= utf8_to_path(clean_component(component));
    }
    return result;
}

bool lies_below(const std::filesystem::path& folder, const std::filesystem::path& candidate) {
    const std::filesystem::path base = folder.lexically_normal();
    const std::filesystem::path inner = candidate.lexically_normal();
    const std::filesystem::path relative = inner.lexically_relative(base);
    if (relative.empty() || relative == ".") {
        return false;
    }
    return *relative.begin() != "..";
}

}  // namespace vireth
