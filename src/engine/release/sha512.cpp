/*
 * Hashes a list of byte pieces as if they were one string, with the platform's own state on
 * Windows and libcrypto elsewhere. Nothing marks where a piece ends, so "ab", "c" and "a", "bc"
 * give the same digest, and the order of the pieces matters.
 */
#include "engine/release/sha512.h"

#include <memory>
#include <stdexcept>

#ifdef _WIN32
#include "platform/sha512.h"
#else
#include <openssl/evp.h>
#endif

namespace vireth {

#ifdef _WIN32

std::array<std::uint8_t, 64> sha512_of(std::initializer_list<std::string_view> pieces) {
    platform::Sha512State state;
    for (std::string_view piece : pieces) {
        state.update(piece.data(), piece.size());
    }
    return state.finish();
}

#else

std::array<std::uint8_t, 64> sha512_of(std::initializer_list<std::string_view> pieces) {
    // The deleter is a function pointer, so it has to be passed in beside the context, which it
    // frees when a step below throws.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha512(), nullptr) != 1) {
        throw std::runtime_error("SHA-512 digest could not be set up");
    }
    for (std::string_view piece : pieces) {
        if (EVP_DigestUpdate(context.get(), piece.data(), piece.size()) != 1) {
            throw std::runtime_error("SHA-512 digest update failed");
        }
    }
    std::array<std::uint8_t, 64> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != 64) {
        throw std::runtime_error("SHA-512 digest could not be finished");
    }
    return digest;
}

#endif

}  // namespace vireth
