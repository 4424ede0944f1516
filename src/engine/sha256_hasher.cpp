/*
 * Wraps OpenSSL's EVP digest calls: the constructor opens a context, update() feeds it and
 * hex_digest() closes it. Each of these throws std::runtime_error when OpenSSL reports a failure.
 */
#include "engine/sha256_hasher.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace vireth {

void Sha256Hasher::ContextDeleter::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256Hasher::Sha256Hasher() : _context(EVP_MD_CTX_new()) {
    // EVP calls return 1 on success. If this throws, the member already owns the context and frees
    // it.
    if (!_context || EVP_DigestInit_ex(_context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 digest could not be set up");
    }
}

void Sha256Hasher::update(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(_context.get(), data, size) != 1) {
        throw std::runtime_error("SHA-256 digest update failed");
    }
}

std::string Sha256Hasher::hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_context.get(), digest, &length) != 1) {
        throw std::runtime_error("SHA-256 digest could not be finished");
    }
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0x3A gives 3, then 10, so "3a". The 32 bytes of
        // SHA-256 become 64 characters.
        text += HEX_DIGITS[digest[i] >> 4];
        text += HEX_DIGITS[digest[i] & 0x0F];
    }
    return text;
}

std::string sha256_hex(std::string_view data) {
    Sha256Hasher hasher;
    hasher.update(data.data(), data.size());
    return hasher.hex_digest();
}

}  // namespace vireth
