/*
 * Checks sha256_hex against known digests, then uses it as the reference for BackgroundHasher,
 * which takes its data in pieces.
 */
#include "engine/transfer/sha256_hasher.h"

#include <gtest/gtest.h>

#include "engine/transfer/background_hasher.h"
#include "support/generated_bytes.h"

namespace vireth {
namespace {

TEST(Sha256HasherTest, KnownDigests) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(BackgroundHasherTest, UnevenPiecesAcrossManyBlocksGiveTheSameDigest) {
    const std::string data = test_support::pattern_bytes(5 * 1024 * 1024 + 123);
    BackgroundHasher hasher;
    std::size_t offset = 0;
    // Piece sizes run 1, 4, 13, 40 and so on, staying at or below 20011, so the cuts fall at
    // irregular offsets; std::min trims the last piece to what is left.
    for (std::size_t piece = 1; offset < data.size(); piece = piece * 3 % 20011 + 1) {
        const std::size_t take = std::min(piece, data.size() - offset);
        hasher.update(data.data() + offset, take);
        offset += take;
    }
    EXPECT_EQ(hasher.hex_digest(), sha256_hex(data));
}

TEST(BackgroundHasherTest, NothingFedGivesTheEmptyDigest) {
    BackgroundHasher hasher;
    EXPECT_EQ(hasher.hex_digest(), sha256_hex(""));
}

}  // namespace
}  // namespace vireth
