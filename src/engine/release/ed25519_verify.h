#pragma once
// Ed25519 signature verification (RFC 8032) in portable code, for the Windows build, whose
// libraries have no Ed25519: Windows' CNG has none, and the build carries no libcrypto. The
// native build checks with libcrypto and tests this against it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vireth {

// Whether `signature` (R || S, 64 bytes) is the Ed25519 signature of `message` by
// `public_key` (its 32-byte encoding). S must be below the group's order and A and R must be
// points of the curve, as RFC 8032's verification asks. Never throws.
bool ed25519_verify(const std::array<std::uint8_t, 32>& public_key, std::string_view message,
                    std::string_view signature);

// The 32-byte key of a "PUBLIC KEY" PEM block of an Ed25519 key (its SubjectPublicKeyInfo);
// false for any other text.
bool ed25519_public_key_of_pem(std::string_view pem, std::array<std::uint8_t, 32>& public_key);

}  // namespace vireth
