// A download rate as config.json and vireth-engine's --limit-rate take it: bytes a second, with
// K = 1024 and M = 1024 * 1024.

#include "engine/core/byte_rate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace vireth {
namespace {

// Each row pairs a text with the rate it must give, and nullopt marks a text that is refused. The
// last rows stand at the edge of a signed 64-bit rate: 2^63 - 1 fits and one more does not. In
// 9007199254740992M the digits fit but the product, 2^53 * 2^20 = 2^73, does not; wrapped to 64
// bits it would be 0, itself a valid rate.
TEST(ParseByteRate, ReadsWholeNumbersWithAnOptionalUnit) {
    const struct {
        const char* text;
        std::optional<std::int64_t> rate;
    } cases[] = {
        {"0", 0},
        {"1", 1},
        {"65536", 65536},
        {"512K", 512 * 1024},
        {"512k", 512 * 1024},
        {"2M", 2 * 1024 * 1024},
        {"2m", 2 * 1024 * 1024},
        {"0K", 0},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"M", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.5M", std::nullopt},
        {"2 M", std::nullopt},
        {" 2M", std::nullopt},
        {"2MB", std::nullopt},
        {"2G", std::nullopt},
        {"fast", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"9007199254740992M", std::nullopt},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(parse_byte_rate(item.text), item.rate) << "'" << item.text << "'";
    }
}

TEST(FormatByteRate, WritesTheRateAsTheLogWritesSizes) {
    EXPECT_EQ(format_byte_rate(512 * 1024), "512.0 KB/s");
    EXPECT_EQ(format_byte_rate(2 * 1024 * 1024), "2.0 MB/s");
    // 1536 KB is past 1024 KB, so it moves up a unit: 1536 / 1024 = 1.5.
    EXPECT_EQ(format_byte_rate(1536 * 1024), "1.5 MB/s");
    EXPECT_EQ(format_byte_rate(900), "900 bytes/s");
}

}  // namespace
}  // namespace vireth
