#include "engine/core/file_kind.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/utf8.h"

namespace vireth {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

std::string lowercase_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Text of any language: valid UTF-8 without control characters other than line ends, tabs
// and form feeds. The sample may end inside a character, so up to three bytes of an unfinished
// sequence at its end are forgiven.
bool looks_like_text(std::string_view sample) {
    for (const char c : sample) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && !is_blank(c)) || byte == 0x7F) {
            return false;
        }
    }
    for (std::size_t cut = 0; cut <= std::min<std::size_t>(3, sample.size()); ++cut) {
        if (is_valid_utf8(sample.substr(0, sample.size() - cut))) {
            return true;
        }
    }
    return false;
}

// A page starts with its doctype, its html element or a comment before them, in whatever
// character set it declares; an html element among its first bytes sets it apart from other
// markup.
bool looks_like_html(std::string_view sample) {
    if (sample.starts_with(UTF8_BOM)) {
        sample.remove_prefix(UTF8_BOM.size());
    }
    while (!sample.empty() && is_blank(sample.front())) {
        sample.remove_prefix(1);
    }
    if (!sample.starts_with('<')) {
        return false;
    }
    const std::string lower = lowercase_ascii(sample);
    return lower.starts_with("<!doctype html") || lower.find("<html") != std::string::npos;
}

}  // namespace

std::string describe_file_kind(std::string_view first_bytes, std::uint64_t size) {
    const std::string_view sample = first_bytes.substr(0, FILE_KIND_SAMPLE_SIZE);
    if (size == 0) {
        return "an empty file (0 bytes)";
    }
    if (sample.starts_with("\x1F\x8B")) {
        return fmt::format("a gzip archive ({} bytes)", size);
    }
    if (looks_like_html(sample)) {
        return fmt::format("an HTML page ({} bytes)", size);
    }
    if (looks_like_text(sample)) {
        return fmt::format("a text file ({} bytes)", size);
    }
    return fmt::format("unknown data ({} bytes)", size);
}

std::string not_an_archive_reason(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {};
    }
    std::string start(FILE_KIND_SAMPLE_SIZE, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (start.starts_with("PK\x03\x04") || start.starts_with("PK\x05\x06")) {
        return {};
    }
    if (looks_like_html(start.substr(0, FILE_KIND_SAMPLE_SIZE))) {
        return "a web page arrived instead of the archive: the network may ask you to sign in "
               "first (open a web browser to do so), then try again";
    }
    return "the server sent " + describe_file_kind(start, error ? start.size() : size) +
           " instead of the archive. Try again; if it keeps happening, tell support";
}

}  // namespace vireth
