/*
 * Feeds the parser registry exports built in memory, so no registry or Wine is needed. The text is
 * written as plain ASCII and widened to UTF-16 before each parse, then the resulting map is
 * checked by lower-case name.
 */
#include "platform/reg_export.h"

#include <gtest/gtest.h>

namespace vireth::platform::reg_export {
namespace {

// Puts the byte order mark FF FE first and a zero high byte after each character, so "A" becomes
// 41 00. This is right for ASCII input only.
std::string utf16le(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST(RegExport, ReadsEveryTypeOfTheFirstKeyOnly) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test]\r\n"
        "@=\"default\"\r\n"
        "\"Installed\"=dword:00000001\r\n"
        "\"Big\"=hex(b):01,00,00,00,01,00,\\\r\n  00,00\r\n"
        "\"Path\"=\"C:\\\\Program \\\"Files\\\"\"\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Sub]\r\n"
        "\"Installed\"=dword:00000009\r\n";
    const KeyValues values = parse_first_key(utf16le(text));
    // The four are the default value, Installed, Big and Path. Had the subkey been read as well,
    // its Installed would clash with the first one, 9 against 1.
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values.at("installed").number(), 1u);
    EXPECT_EQ(values.at("big").type, REG_TYPE_QWORD);
    // The bytes run across a continued line and are little-endian: 01 00 00 00 gives the low half
    // 1, and 01 00 00 00 the high half 1, hence 0x100000001.
    EXPECT_EQ(values.at("big").number(), 0x100000001ULL);
    EXPECT_EQ(values.at("path").type, REG_TYPE_SZ);
    const std::string expected = "C:\\Program \"Files\"";
    // The data is UTF-16 with its terminating null: 18 characters after unescaping make (18 + 1) *
    // 2 = 38 bytes.
    ASSERT_EQ(values.at("path").data.size(), (expected.size() + 1) * 2);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(values.at("path").data[2 * i], static_cast<std::uint8_t>(expected[i]));
    }
    EXPECT_EQ(values.at("").type, REG_TYPE_SZ);
}

TEST(RegExport, RejectsTextOfAnotherFormat) {
    EXPECT_THROW(parse_first_key(utf16le("[HKEY_LOCAL_MACHINE\\X]\r\nnonsense\r\n")),
                 std::runtime_error);
}

}  // namespace
}  // namespace vireth::platform::reg_export
