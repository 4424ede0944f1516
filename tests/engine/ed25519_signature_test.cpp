// The signature check both builds use (libcrypto natively, libgcrypt in the Windows build, run
// under Wine): known answers (RFC 8032's first test vector, and a signature libcrypto made with
// the demo key), each refused once a bit of the signature, the message or the key changes.

#include <gtest/gtest.h>

#include <string>

#include "engine/release/release_signature.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

using test_support::read_file;

// Runs known Ed25519 signatures through the release signature check and expects a refusal after
// small changes. Hex constants become raw bytes, raw keys are wrapped into PEM text, and that text
// goes to the check with a message and a signature. Building the PEM here lets a test change one
// key bit and still hand over a well-formed block. The last test signs its own messages with the
// demo private key, so it is skipped on Windows.
constexpr std::string_view RFC8032_KEY =
    "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
// 128 hex digits give 64 bytes: R in bytes 0 to 31, then S, little-endian, in bytes 32 to 63.
constexpr std::string_view RFC8032_SIGNATURE =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701"
    "cf9b46bd25bf5f0595bbe24655141438e7a100b";
constexpr std::string_view DEMO_KEY =
    "6a68897dfd63216b216482bbe6ae2a03da53bb9ff9250e2c1f40744087bbf111";

// Turns two digits at a time into one byte, so "d75a" gives 0xd7, 0x5a. An odd last digit is
// dropped, and a pair that starts with no hex digit makes std::stoi throw.
std::string from_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

std::string base64(std::string_view bytes) {
    constexpr std::string_view DIGITS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            // Missing bytes of the last group count as zero, so the group is still 24 bits wide
            // and the shifts below hold.
            group = (group << 8) |
                    (i + j < bytes.size() ? static_cast<std::uint8_t>(bytes[i + j]) : 0U);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            // A group of n bytes gives n + 1 digits, then padding: one byte left gives two digits
            // and "==", two give three digits and "=".
            text += j <= bytes.size() - i ? DIGITS[(group >> (18 - 6 * j)) & 0x3f] : '=';
        }
    }
    return text;
}

// The PEM block openssl writes for a raw Ed25519 key: its SubjectPublicKeyInfo.
std::string pem_of_key(std::string_view raw_key) {
    // The length is given because the prefix ends in a zero byte, which a plain C string
    // constructor would drop. With a 32-byte key the body is 44 bytes, or 60 base64 characters, so
    // it fits on one line.
    const std::string prefix("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12);
    return "-----BEGIN PUBLIC KEY-----\n" + base64(prefix + std::string(raw_key)) +
           "\n-----END PUBLIC KEY-----\n";
}

// Works on its own copy, so the caller's text stays valid for the next check. The index must lie
// inside the text.
std::string flipped(std::string text, std::size_t at) {
    text[at] = static_cast<char>(text[at] ^ 0x01);
    return text;
}

std::string demo_public_key() {
    return read_file(std::filesystem::path(VIRETH_DEMO_KEY_DIR) / "release-demo-key.pub.pem");
}

// Holds pem_of_key against the real key file, byte for byte, since the changed keys in later tests
// depend on its layout.
TEST(Ed25519Signature, WritesTheKeysPemAsOpensslDoes) {
    EXPECT_EQ(pem_of_key(from_hex(DEMO_KEY)), demo_public_key());
}

TEST(Ed25519Signature, TakesTheFirstVectorOfRfc8032) {
    const std::string key = pem_of_key(from_hex(RFC8032_KEY));
    const std::string signature = from_hex(RFC8032_SIGNATURE);
    // Without this stop, a PEM that cannot be read would make the refusals below pass for the
    // wrong reason.
    ASSERT_TRUE(is_release_public_key(key));

    EXPECT_TRUE(release_signature_valid(key, "", signature));
    EXPECT_FALSE(release_signature_valid(key, "x", signature));
    EXPECT_FALSE(release_signature_valid(key, "", flipped(signature, 0)));
    // Byte 40 lies in S, while byte 0 above lies in R, so both halves are covered.
    EXPECT_FALSE(release_signature_valid(key, "", flipped(signature, 40)));
    EXPECT_FALSE(release_signature_valid(key, "", signature.substr(0, 63)));
    // One byte too many is refused like one too few, even when the first 64 bytes are a valid
    // signature.
    EXPECT_FALSE(release_signature_valid(key, "", signature + '\0'));
    EXPECT_FALSE(
        release_signature_valid(pem_of_key(flipped(from_hex(RFC8032_KEY), 0)), "", signature));
    EXPECT_FALSE(
        release_signature_valid(pem_of_key(flipped(from_hex(RFC8032_KEY), 31)), "", signature));
}

TEST(Ed25519Signature, TakesTheDemoKeysSignatureFromItsPem) {
    const std::string signature = from_hex(
        "d38fb3c45e3bd106b6ddb4d25461d13e810ae4f4fff9bd216d05da3fb012769ab6e2da1e58c9b1be0aa49e291"
        "3008c681301fac7c45b91f7c0a65e5ebc7f7502");
    const std::string message = "vireth release known answer";

    EXPECT_TRUE(release_signature_valid(demo_public_key(), message, signature));
    EXPECT_FALSE(release_signature_valid(demo_public_key(), message + "!", signature));
    EXPECT_FALSE(release_signature_valid(demo_public_key(), flipped(message, 3), signature));
    // The last byte goes from 0x02 to 0x03, which keeps S below the group's order, so the range
    // rule is not what refuses it.
    EXPECT_FALSE(release_signature_valid(demo_public_key(), message, flipped(signature, 63)));
    EXPECT_FALSE(
        release_signature_valid(pem_of_key(flipped(from_hex(DEMO_KEY), 5)), message, signature));
    // The private key's PEM is no public key, though it is the same pair's.
    const std::string private_key =
        read_file(std::filesystem::path(VIRETH_DEMO_KEY_DIR) / "release-demo-key.pem");
    EXPECT_FALSE(is_release_public_key(private_key));
    EXPECT_FALSE(release_signature_valid(private_key, message, signature));
}

// S at or above the group's order is refused however the rest looks (RFC 8032, 5.1.7): the
// valid S with the order added is the same scalar, so only that rule refuses it.
TEST(Ed25519Signature, RefusesAnSAboveTheGroupsOrder) {
    const std::string key = pem_of_key(from_hex(RFC8032_KEY));
    std::string signature(64, '\0');
    signature.replace(32, 32, 32, '\xff');
    EXPECT_FALSE(release_signature_valid(key, "", signature));

    // R is kept, and the sum is written little-endian: the first byte is 0x5f + 0xed = 0x14c, so
    // 0x4c with a carry, and the last is 0x0b + 0x10 = 0x1b.
    const std::string s_plus_order =
        from_hex(RFC8032_SIGNATURE.substr(0, 64)) +
        from_hex("4c8c7872aa064e049dbb3013fbf29380d25bf5f0595bbe24655141438e7a101b");
    EXPECT_FALSE(release_signature_valid(key, "", s_plus_order));
}

TEST(Ed25519Signature, RefusesWhatIsNoEd25519PublicKey) {
    const std::string signature = from_hex(RFC8032_SIGNATURE);
    EXPECT_FALSE(is_release_public_key("not a key"));
    EXPECT_FALSE(release_signature_valid("not a key", "", signature));
    // The prefix still announces a full key, but the body is one byte short.
    EXPECT_FALSE(
        release_signature_valid(pem_of_key(from_hex(RFC8032_KEY).substr(0, 31)), "", signature));
}

TEST(Ed25519Signature, ChecksItsOwnSignaturesOfEveryLength) {
#ifdef _WIN32
    GTEST_SKIP() << "this build cannot sign";
#endif
    const std::string private_key =
        read_file(std::filesystem::path(VIRETH_DEMO_KEY_DIR) / "release-demo-key.pem");
    std::string message;
    // The message grows by one byte at the end of each round, so length is always its size, from 0
    // to 39.
    for (int length = 0; length < 40; ++length) {
        const std::string signature = sign_release(private_key, message);
        EXPECT_TRUE(release_signature_valid(demo_public_key(), message, signature)) << length;
        EXPECT_FALSE(
            release_signature_valid(demo_public_key(), message, flipped(signature, length % 64)))
            << length;
        if (!message.empty()) {
            EXPECT_FALSE(
                release_signature_valid(demo_public_key(), flipped(message, length / 2), signature))
                << length;
        }
        message += static_cast<char>('a' + (length * 7) % 26);
    }
}

}  // namespace
}  // namespace vireth
