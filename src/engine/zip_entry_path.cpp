/*
 * Reduces an entry name to a relative path and judges whether a path stays below a folder.
 * clean_entry_path first cuts off a drive or share prefix, then walks the rest separator by
 * separator, cleans each component and joins those that are not empty. lies_below is a separate
 * test on finished paths, for a caller that has joined the cleaned path to its target.
 */
#include "engine/zip_entry_path.h"

#include <string>
#include <vector>

#include "engine/utf8.h"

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
    // Cuts the two characters only: "C:\a" leaves "\a" and "C:a" leaves "a". A separator left in
    // front yields an empty component, which is dropped later.
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') {
        return name.substr(2);
    }
    if (name.size() >= 3 && is_separator(name[0]) && is_separator(name[1]) &&
        !is_separator(name[2])) {
        std::size_t host_end = 2;
        while (host_end < name.size() && !is_separator(name[host_end])) {
            ++host_end;
        }
        // A host without a share is no prefix, so "\\server" stays whole and becomes the plain
        // component "server".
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
        // "\\server\share\dir\a.txt" leaves "\dir\a.txt"; a name that ends with the share leaves
        // nothing.
        return name.substr(share_end);
    }
    return name;
}

std::string clean_component(std::string_view component) {
    if (component == "." || component == "..") {
        return {};
    }
    std::string cleaned(component);
    for (char& c : cleaned) {
        // The colon matters for joining as well: on Windows, appending a component such as "D:x"
        // would replace the path built so far instead of extending it.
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
    // Removes the whole run of dots, so "a.txt.." gives "a.txt" and "..." gives an empty string,
    // which the caller drops.
    while (!cleaned.empty() && cleaned.back() == '.') {
        cleaned.pop_back();
    }
    return cleaned;
}

}  // namespace

// "C:\data\..\a.txt" loses "C:", then yields an empty component, "data", ".." and "a.txt", and
// ends as data/a.txt: the ".." vanishes without taking "data" along.
ZipEntryPath clean_entry_path(std::string_view name) {
    ZipEntryPath result;
    result.is_folder = !name.empty() && is_separator(name.back());
    std::string_view rest = strip_prefix(name);
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !is_separator(rest[end])) {
            ++end;
        }
        const std::string component = clean_component(rest.substr(0, end));
        if (!component.empty()) {
            result.relative /= utf8_to_path(component);
        }
        // Skips the separator too, except after the last component, where there is none to skip.
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
    }
    return result;
}

bool lies_below(const std::filesystem::path& folder, const std::filesystem::path& candidate) {
    const std::filesystem::path base = folder.lexically_normal();
    const std::filesystem::path inner = candidate.lexically_normal();
    // For the folder D:/out, D:/out/a gives "a" and passes, D:/out/../x gives "../x" and fails,
    // and the folder itself gives "." and fails. Paths with different roots give an empty result,
    // which fails too. Comparing whole components keeps D:/out2 from passing as part of D:/out.
    const std::filesystem::path relative = inner.lexically_relative(base);
    if (relative.empty() || relative == ".") {
        return false;
    }
    return *relative.begin() != "..";
}

}  // namespace vireth
