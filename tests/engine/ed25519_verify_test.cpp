// The portable Ed25519 check that the Windows build uses: known answers (RFC 8032's first test
// vector, and a signature libcrypto made with the demo key), and natively the same verdicts as
// libcrypto on signatures it makes.

#include "engine/release/ed25519_verify.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/release/release_signature.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

using test_support::read_file;

// Calls the portable Ed25519 check directly, with the key as 32 raw bytes instead of PEM text.
// Keys come either from hex constants or out of the demo PEM file through
// ed25519_public_key_of_pem, which is tested along the way. Fixed signatures cover builds that
// cannot sign; elsewhere sign_release makes fresh ones, and the portable check must accept them
// and refuse changed copies.
std::string from_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// The copy has no bounds check, so hex may hold at most 64 digits; fewer would leave zeros at the
// end of the key.
std::array<std::uint8_t, 32> key_from_hex(std::string_view hex) {
    const std::string bytes = from_hex(hex);
    std::array<std::uint8_t, 32> key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// Flipping the lowest bit always changes the byte, so the result differs from the input at exactly
// one place. The index must be below the text's size.
std::string flipped(std::string text, std::size_t at) {
    text[at] = static_cast<char>(text[at] ^ 0x01);
    return text;
}

TEST(Ed25519Verify, TakesTheFirstVectorOfRfc8032) {
    const auto key =
        key_from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const std::string signature = from_hex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701"
        "cf9b46bd25bf5f0595bbe24655141438e7a100b");

    EXPECT_TRUE(ed25519_verify(key, "", signature));
    EXPECT_FALSE(ed25519_verify(key, "x", signature));
    EXPECT_FALSE(ed25519_verify(key, "", flipped(signature, 0)));
    EXPECT_FALSE(ed25519_verify(key, "", flipped(signature, 40)));
    // The first 63 bytes are all correct, so the length alone has to cause the refusal.
    EXPECT_FALSE(ed25519_verify(key, "", signature.substr(0, 63)));
}

TEST(Ed25519Verify, TakesTheDemoKeysSignatureFromItsPem) {
    std::array<std::uint8_t, 32> key{};
    // The checks below use the key read here, so the test stops if the PEM yields none.
    ASSERT_TRUE(ed25519_public_key_of_pem(
        read_file(std::filesystem::path(VIRETH_DEMO_KEY_DIR) / "release-demo-key.pub.pem"), key));
    EXPECT_EQ(key,
              key_from_hex("6a68897dfd63216b216482bbe6ae2a03da53bb9ff9250e2c1f40744087bbf111"));
    const std::string signature = from_hex(
        "d38fb3c45e3bd106b6ddb4d25461d13e810ae4f4fff9bd216d05da3fb012769ab6e2da1e58c9b1be0aa49e291"
        "3008c681301fac7c45b91f7c0a65e5ebc7f7502");

    EXPECT_TRUE(ed25519_verify(key, "vireth release known answer", signature));
    EXPECT_FALSE(ed25519_verify(key, "vireth release known answer!", signature));
    // This comes last because it passes the same key array, whose content no later line needs.
    EXPECT_FALSE(ed25519_public_key_of_pem(
        read_file(std::filesystem::path(VIRETH_DEMO_KEY_DIR) / "release-demo-key.pem"), key));
}

// S at or above the group's order is refused however the rest looks (RFC 8032, 5.1.7).
TEST(Ed25519Verify, RefusesAnSAboveTheGroupsOrder) {
    const auto key =
        key_from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    std::string signature(64, '\0');
    // Fills S with 0xff, which makes it 2^256 - 1, far above an order slightly over 2^252. R stays
    // all zero.
    signature.replace(32, 32, 32, '\xff');
    EXPECT_FALSE(ed25519_verify(key, "", signature));
}

TEST(Ed25519Verify, AgreesWithLibcryptoOnItsSignatures) {
#ifdef _WIN32
    // The skip returns from the test at run time, but the code after it is still compiled, so
    // sign_release must be declared in this build too.
    GTEST_SKIP() << "this build has no libcrypto to sign with";
#endif
    const std::string private_key =
        read_file(std::filesystem::path(VIRETH_DEMO_KEY_DIR) / "release-demo-key.pem");
    std::array<std::uint8_t, 32> key{};
    ASSERT_TRUE(ed25519_public_key_of_pem(
        read_file(std::filesystem::path(VIRETH_DEMO_KEY_DIR) / "release-demo-key.pub.pem"), key));
    std::string message;
    for (int length = 0; length < 40; ++length) {
        const std::string signature = sign_release(private_key, message);
        EXPECT_TRUE(ed25519_verify(key, message, signature)) << length;
        // The flipped byte moves with the length: rounds 0 to 31 change R, rounds 32 to 39 change
        // the first eight bytes of S.
        EXPECT_FALSE(ed25519_verify(key, message, flipped(signature, length % 64))) << length;
        // An empty message has no byte to flip. From length 1 on, the index length / 2 is inside
        // it: 0 for one byte, 19 for 39.
        if (!message.empty()) {
            EXPECT_FALSE(ed25519_verify(key, flipped(message, length / 2), signature)) << length;
        }
        // Steps of 7 through the alphabet give a, h, o, v, c and so on; no letter repeats within
        // 26 bytes, so neighbouring bytes differ.
        message += static_cast<char>('a' + (length * 7) % 26);
    }
}

}  // namespace
}  // namespace vireth
