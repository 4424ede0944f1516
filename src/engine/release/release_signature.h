#pragma once
// Ed25519 signatures over a release manifest's exact bytes: the operator's tool signs with the
// private key, the installer checks with the public key built into it. A signature is the raw
// 64 bytes, as `openssl pkeyutl -sign -rawin` writes them, so that an operator can check a
// published release with openssl alone.

#include <string>
#include <string_view>

namespace vireth {

inline constexpr std::size_t ED25519_SIGNATURE_SIZE = 64;

// Whether `signature` is the Ed25519 signature of `message` by the key of `public_key_pem`
// (a "PUBLIC KEY" PEM block). False too for a key that is not an Ed25519 public key. libcrypto's
// check natively; libgcrypt's (release_signature_gcrypt.cpp) in the Windows build. Never throws.
bool release_signature_valid(std::string_view public_key_pem, std::string_view message,
                             std::string_view signature);

// The signature of `message` by the Ed25519 private key of `private_key_pem`. Throws
// std::runtime_error for a key that is not one, or in the Windows build, which cannot sign.
std::string sign_release(std::string_view private_key_pem, std::string_view message);

// Whether `public_key_pem` holds an Ed25519 public key.
bool is_release_public_key(std::string_view public_key_pem);

}  // namespace vireth
