// The Windows build checks signatures with the portable Ed25519 code (ed25519_verify.h): its
// libraries have no libcrypto, and Windows' CNG has no Ed25519. It never signs: that is the
// operator's tool, run on the operator's machine with libcrypto.
#include "engine/release/release_signature.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include "engine/release/ed25519_verify.h"

namespace vireth {

bool is_release_public_key(std::string_view public_key_pem) {
    std::array<std::uint8_t, 32> key{};
    return ed25519_public_key_of_pem(public_key_pem, key);
}

bool release_signature_valid(std::string_view public_key_pem, std::string_view message,
                             std::string_view signature) {
    std::array<std::uint8_t, 32> key{};
    return ed25519_public_key_of_pem(public_key_pem, key) &&
           ed25519_verify(key, message, signature);
}

std::string sign_release(std::string_view, std::string_view) {
    throw std::runtime_error("this build cannot sign a release; publish with the Linux build");
}

}  // namespace vireth
