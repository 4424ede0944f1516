// The folded CRC-32 against zlib's, at the lengths and offsets where folding changes its steps:
// below one block of 64, at the edges of the 16-byte tail, unaligned starts, a running value.

#include "engine/zip/fast_crc32.h"

#include <gtest/gtest.h>

#include <string>

#include <zlib.h>

#include "support/generated_bytes.h"

namespace vireth {
namespace {

struct CrcCase {
    std::size_t offset;
    std::size_t length;
};

class FastCrc32 : public ::testing::TestWithParam<CrcCase> {};

TEST_P(FastCrc32, AgreesWithZlib) {
    static const std::string bytes = test_support::pattern_bytes(1 << 20) + "tail";
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + GetParam().offset;
    const std::size_t length = GetParam().length;
    for (const std::uint32_t running : {0u, 0x12345678u, 0xFFFFFFFFu}) {
        EXPECT_EQ(fast_crc32(running, data, length),
                  static_cast<std::uint32_t>(crc32_z(running, data, length)))
            << "running value " << running;
    }
}

INSTANTIATE_TEST_SUITE_P(LengthsAndOffsets, FastCrc32,
                         ::testing::Values(CrcCase{0, 0}, CrcCase{0, 1}, CrcCase{0, 63},
                                           CrcCase{0, 64}, CrcCase{0, 65}, CrcCase{0, 79},
                                           CrcCase{0, 80}, CrcCase{0, 127}, CrcCase{0, 128},
                                           CrcCase{0, 129}, CrcCase{1, 64}, CrcCase{3, 1000},
                                           CrcCase{7, 65536 + 5}, CrcCase{0, (1 << 20) + 4},
                                           CrcCase{13, 1 << 20}));

// Pieces summed apart and joined give the whole's CRC-32, wherever the cut falls.
TEST(JoinedCrc32, TwoPiecesJoinIntoTheWhole) {
    const std::string bytes = test_support::pattern_bytes(300000);
    const std::uint32_t whole = fast_crc32(0, bytes.data(), bytes.size());
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{1}, std::size_t{65536}, bytes.size() - 1, bytes.size()}) {
        const std::uint32_t first = fast_crc32(0, bytes.data(), cut);
        const std::uint32_t second = fast_crc32(0, bytes.data() + cut, bytes.size() - cut);
        EXPECT_EQ(joined_crc32(first, second, bytes.size() - cut), whole) << "cut at " << cut;
    }
}

// Pieces of many gigabytes (files of a client cut into ranges) join as a piece of their sum:
// carrying a CRC over 3 GiB and then over 3 GiB more is carrying it over 6 GiB.
TEST(JoinedCrc32, PiecesLongerThan32BitsJoinAsTheirSum) {
    constexpr std::uint64_t GIB3 = std::uint64_t{3} << 30;
    const std::uint32_t start = 0x12345678u;
    const std::uint32_t end = 0x9ABCDEF0u;
    EXPECT_EQ(joined_crc32(joined_crc32(start, 0, GIB3), end, GIB3),
              joined_crc32(start, end, 2 * GIB3));
    EXPECT_NE(joined_crc32(start, end, 2 * GIB3), joined_crc32(start, end, GIB3));
}

}  // namespace
}  // namespace vireth
