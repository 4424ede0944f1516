// The Windows build has no libcrypto (its SHA-256 is CNG's, and CNG has no Ed25519): it can
// neither check nor make a signature, and a key cannot be built into it (CMakeLists.txt refuses
// one), so an installer that would need a check never exists.
#include "engine/release/release_signature.h"

#include <stdexcept>

namespace vireth {

bool signatures_checkable() {
    return false;
}

bool is_release_public_key(std::string_view) {
    return false;
}

bool release_signature_valid(std::string_view, std::string_view, std::string_view) {
    return false;
}

std::string sign_release(std::string_view, std::string_view) {
    throw std::runtime_error("this build cannot sign a release");
}

}  // namespace vireth
