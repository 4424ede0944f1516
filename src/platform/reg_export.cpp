/*
 * Turns the raw bytes of a registry export into the values of its first key, held by lower-case
 * UTF-8 name. The bytes are decoded to UTF-16 and joined into logical lines; parse_first_key then
 * reads each value's name and leaves the rest of the line to parse_data. Data ends up as the bytes
 * the registry itself would hold, whichever notation the file used. A line that does not fit the
 * format ends the whole parse with an exception from malformed, so no partial result is returned.
 */
#include "platform/reg_export.h"

#include "platform/ascii_case.h"

#include <cctype>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace vireth::platform::reg_export {

namespace {

std::u16string decode_utf16le(const std::string& bytes) {
    std::u16string text;
    std::size_t start = 0;
    // The byte order mark FF FE decides the encoding. Without it each byte becomes one character
    // of the same number, so 0xE9 turns into U+00E9 whatever code page the file was written in.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        start = 2;
    } else {
        // REGEDIT4 files are 8-bit text.
        for (unsigned char c : bytes) {
            text.push_back(c);
        }
        return text;
    }
    // The low byte comes first: AC 20 gives 0x20AC. An odd byte at the end is dropped.
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
}

std::string to_utf8(std::u16string_view text) {
    std::string utf8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and skips its second half: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            // For U+00E9 the top bits give C3 and the low six A9; the longer forms below split the
            // code in the same way.
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (code >> 18));
            utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

// Logical lines: hex data runs over several physical lines, each but the last ending in a
// backslash and the next one indented.
std::vector<std::u16string> logical_lines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::u16string current;
    bool continuing = false;
    std::size_t start = 0;
    // `<=` also yields the empty line after a final newline, which parse_first_key skips.
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        std::u16string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') {
            line.pop_back();
        }
        if (continuing) {
            // The indentation belongs to the layout, not the data: `"a"=hex:01,\` followed by `
            // 02` becomes `"a"=hex:01,02`.
            const auto first = line.find_first_not_of(u" \t");
            line = first == std::u16string::npos ? u"" : line.substr(first);
        }
        current += line;
        // The test looks at the joined text, so "=hex" from the first physical line still counts
        // on the third. A backslash at the end of any line without it is kept as an ordinary
        // character.
        continuing = !current.empty() && current.back() == u'\\' &&
                     current.find(u"=hex") != std::u16string::npos;
        if (continuing) {
            current.pop_back();
        } else {
            lines.push_back(std::move(current));
            // A moved-from string has an unspecified content, so it is emptied before the next
            // line is added.
            current.clear();
        }
        start = end + 1;
    }
    // Something is left over only when the text ends right after a continuation backslash; what
    // was collected is kept as a line.
    if (!current.empty()) {
        lines.push_back(std::move(current));
    }
    return lines;
}

[[noreturn]] void malformed(std::u16string_view line) {
    throw std::runtime_error("unexpected line in registry export: " + to_utf8(line));
}

// A quoted text starting at `pos` (just after the opening quotation mark); returns the text
// and moves `pos` past the closing one.
std::u16string read_quoted(std::u16string_view line, std::size_t& pos) {
    std::u16string text;
    while (pos < line.size()) {
        const char16_t c = line[pos++];
        if (c == u'"') {
            return text;
        }
        if (c == u'\\' && pos < line.size()) {
            const char16_t escaped = line[pos++];
            switch (escaped) {
                case u'n':
                    text += u'\n';
                    break;
                case u'r':
                    text += u'\r';
                    break;
                case u'0':
                    text += u'\0';
                    break;
                default:
                    // Covers `\\` and `\"`, where the second character stands for itself: `C:\\a`
                    // reads as `C:\a`, and an escaped quotation mark does not end the text.
                    text += escaped;
                    break;
            }
        } else {
            text += c;
        }
    }
    // The line ended before a closing quotation mark.
    malformed(line);
}

int hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::uint64_t parse_hex_number(std::u16string_view digits, std::u16string_view line) {
    // 16 digits fill the 64 bits exactly; more would shift the first ones out unnoticed.
    if (digits.empty() || digits.size() > 16) {
        malformed(line);
    }
    std::uint64_t value = 0;
    for (char16_t c : digits) {
        const int digit = hex_digit(c);
        if (digit < 0) {
            malformed(line);
        }
        // Each digit moves the earlier ones up four bits: "1f" gives 1, then 16 | 15 = 31.
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

std::vector<std::uint8_t> parse_hex_bytes(std::u16string_view list, std::u16string_view line) {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t comma = list.find(u',', pos);
        if (comma == std::u16string_view::npos) {
            comma = list.size();
        }
        std::u16string_view item = list.substr(pos, comma - pos);
        while (!item.empty() && (item.front() == u' ' || item.front() == u'\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == u' ' || item.back() == u'\t'))
            item.remove_suffix(1);
        // Empty items are skipped, so a trailing comma adds no byte and an empty list gives empty
        // data.
        if (!item.empty()) {
            bytes.push_back(static_cast<std::uint8_t>(parse_hex_number(item, line)));
        }
        pos = comma + 1;
    }
    return bytes;
}

RegistryValue parse_data(std::u16string_view data, std::u16string_view line) {
    RegistryValue value;
    if (!data.empty() && data.front() == u'"') {
        std::size_t pos = 1;
        const std::u16string text = read_quoted(data, pos);
        value.type = REG_TYPE_SZ;
        // Stored as UTF-16 with the low byte first and a two-byte terminator, as the registry
        // keeps strings: "A" becomes 41 00 00 00.
        for (char16_t c : text) {
            value.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
            value.data.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        value.data.push_back(0);
        value.data.push_back(0);
        return value;
    }
    if (data.substr(0, 6) == u"dword:") {
        const std::uint64_t number = parse_hex_number(data.substr(6), line);
        value.type = REG_TYPE_DWORD;
        // Written as a number but stored low byte first: dword:0000000a becomes 0a 00 00 00.
        for (int i = 0; i < 4; ++i) {
            value.data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        }
        return value;
    }
    if (data.substr(0, 4) == u"hex:") {
        value.type = REG_TYPE_BINARY;
        value.data = parse_hex_bytes(data.substr(4), line);
        return value;
    }
    if (data.substr(0, 4) == u"hex(") {
        const std::size_t close = data.find(u"):");
        if (close == std::u16string_view::npos) {
            malformed(line);
        }
        // The type between the parentheses is hexadecimal as well: `hex(2):41,00` gives type 2 and
        // the bytes 41 00. The type is not checked against the data.
        value.type = static_cast<std::uint32_t>(parse_hex_number(data.substr(4, close - 4), line));
        value.data = parse_hex_bytes(data.substr(close + 2), line);
        return value;
    }
    malformed(line);
}

}  // namespace

// Lines before the first key, such as the file's header, are skipped unchecked, and the next line
// starting with `[` ends the reading. A file without a key gives an empty result.
KeyValues parse_first_key(const std::string& file_bytes) {
    KeyValues values;
    bool in_first_key = false;
    for (const std::u16string& line : logical_lines(decode_utf16le(file_bytes))) {
        if (!line.empty() && line.front() == u'[') {
            if (in_first_key) {
                break;
            }
            in_first_key = true;
            continue;
        }
        if (!in_first_key || line.empty() || line.front() == u';') {
            continue;
        }
        std::size_t pos = 0;
        std::u16string name;
        // `@` stands for the key's default value, which is stored under the empty name.
        if (line.front() == u'@') {
            pos = 1;
        } else if (line.front() == u'"') {
            pos = 1;
            name = read_quoted(line, pos);
        } else {
            malformed(line);
        }
        // Also catches a line that ends right after the name, before `line[pos]` would read beyond
        // it.
        if (pos >= line.size() || line[pos] != u'=') {
            malformed(line);
        }
        // Registry names ignore case, so they are stored in lower case and a lookup must use lower
        // case too. If a name occurs twice, the later value replaces the earlier one.
        values[ascii_lower_case(to_utf8(name))] =
            parse_data(std::u16string_view(line).substr(pos + 1), line);
    }
    return values;
}

}  // namespace vireth::platform::reg_export
