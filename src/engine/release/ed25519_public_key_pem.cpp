/*
 * Turns the text of a PEM block into the 32 raw bytes of an Ed25519 key. The body between the two
 * markers is base64-decoded through base64_value into DER, which must be one fixed 12-byte header
 * followed by the key. The output array is written only after that check, so a false return leaves
 * it untouched.
 */
#include "engine/release/ed25519_public_key_pem.h"

#include <algorithm>
#include <string>

namespace vireth {

namespace {

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

}  // namespace

bool ed25519_public_key_of_pem(std::string_view pem, std::array<std::uint8_t, 32>& public_key) {
    constexpr std::string_view BEGIN = "-----BEGIN PUBLIC KEY-----";
    constexpr std::string_view END = "-----END PUBLIC KEY-----";
    const std::size_t begin = pem.find(BEGIN);
    const std::size_t end = pem.find(END);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
        return false;
    }
    std::string der;
    int bits = 0;
    std::uint32_t buffer = 0;
    for (char ch : pem.substr(begin + BEGIN.size(), end - begin - BEGIN.size())) {
        if (ch == '\r' || ch == '\n' || ch == ' ' || ch == '=') {
            continue;
        }
        const int value = base64_value(ch);
        if (value < 0) {
            return false;
        }
        // Six bits come in per character and a byte goes out once eight are held: "MCow" gives 12,
        // 2, 40, 48 and so 0x30, 0x2a, 0x30.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            der += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    // SubjectPublicKeyInfo { AlgorithmIdentifier { id-Ed25519 (1.3.101.112) }, BIT STRING }.
    constexpr std::string_view PREFIX("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12);
    // Asking for exactly 44 bytes also rejects data after the key.
    if (der.size() != PREFIX.size() + 32 || der.compare(0, PREFIX.size(), PREFIX) != 0) {
        return false;
    }
    std::copy(der.begin() + PREFIX.size(), der.end(), public_key.begin());
    return true;
}

}  // namespace vireth
