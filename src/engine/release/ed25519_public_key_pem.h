#pragma once
// The raw 32-byte key inside an Ed25519 "PUBLIC KEY" PEM block, for the Windows build's check
// (release_signature_gcrypt.cpp): libgcrypt takes keys as S-expressions, not PEM, and the key is
// built in as the PEM that openssl writes.

#include <array>
#include <cstdint>
#include <string_view>

namespace vireth {

// The 32-byte key of a "PUBLIC KEY" PEM block of an Ed25519 key (its SubjectPublicKeyInfo);
// false for any other text.
bool ed25519_public_key_of_pem(std::string_view pem, std::array<std::uint8_t, 32>& public_key);

}  // namespace vireth
