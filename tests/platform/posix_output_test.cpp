// What a child wrote, read back for the log: whatever the bytes, the text is UTF-8.

#include "platform/posix_output.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace vireth::platform::posix {
namespace {

struct Utf8Case {
    const char* label;
    std::string bytes;
    bool cut_at_start;
    std::string text;

    friend std::ostream& operator<<(std::ostream& stream, const Utf8Case& c) {
        return stream << c.label;
    }
};

const std::string REPLACEMENT = "\xEF\xBF\xBD";

class ReadableUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ReadableUtf8, KeepsWellFormedCharactersAndReplacesEveryOtherByte) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(readable_utf8(c.bytes, c.cut_at_start), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadableUtf8,
    ::testing::Values(
        Utf8Case{"Ascii", "Setup failed\r\n", false, "Setup failed\r\n"},
        Utf8Case{"WellFormed", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", false,
                 "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // A Windows code page's e acute, as Wine writes it for a file name.
        Utf8Case{"CodePageByte", "caf\xE9.txt", false, "caf" + REPLACEMENT + ".txt"},
        Utf8Case{"Overlong", "a\xC0\x80z", false, "a" + REPLACEMENT + REPLACEMENT + "z"},
        Utf8Case{"Surrogate", "\xED\xA0\x80", false, REPLACEMENT + REPLACEMENT + REPLACEMENT},
        Utf8Case{"AboveTheLast", "\xF4\x90\x80\x80", false,
                 REPLACEMENT + REPLACEMENT + REPLACEMENT + REPLACEMENT},
        Utf8Case{"TruncatedAtTheEnd", "ok\xE2\x82", false, "ok" + REPLACEMENT + REPLACEMENT},
        Utf8Case{"CutAtTheStart", "\x82\xAC rest", true, " rest"},
        Utf8Case{"NotCutAtTheStart", "\x82 rest", false, REPLACEMENT + " rest"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(OutputFile, KeepsTheEndAndStartsWithAWholeCharacter) {
    const OutputFile output;
    const std::string written = "\xE2\x82\xAC" + std::string(10, 'x') + "\xE2\x82\xAC end";
    ASSERT_EQ(::write(output.descriptor(), written.data(), written.size()),
              static_cast<ssize_t>(written.size()));
    EXPECT_EQ(output.tail(1000), written);
    // The last 18 bytes begin inside the first euro sign, whose rest is left out.
    EXPECT_EQ(output.tail(18), std::string(10, 'x') + "\xE2\x82\xAC end");
}

}  // namespace
}  // namespace vireth::platform::posix
