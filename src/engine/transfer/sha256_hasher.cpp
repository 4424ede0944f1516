/*
 * Computes SHA-256 behind one interface with two implementations chosen at compile time: the
 * platform layer's state on Windows, OpenSSL's EVP interface elsewhere. The constructor prepares a
 * context, update feeds it, and hex_digest finishes it and passes the raw bytes to hex_text. Once
 * finished, the context is not set up again, so a further digest needs a new hasher.
 */
#include "engine/transfer/sha256_hasher.h"

#include <stdexcept>

#ifdef _WIN32
#include "platform/sha256.h"
#else
#include <openssl/evp.h>
#endif

namespace vireth {

namespace {

std::string hex_text(const unsigned char* digest, std::size_t length) {
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // High half first: the byte 0xAF becomes "af", and 0x05 keeps its zero as "05".
        text += HEX_DIGITS[digest[i] >> 4];
        text += HEX_DIGITS[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace

#ifdef _WIN32

struct Sha256Hasher::Context {
    platform::Sha256State state;
};

Sha256Hasher::Sha256Hasher() : _context(std::make_unique<Context>()) {}

void Sha256Hasher::update(const void* data, std::size_t size) {
    _context->state.update(data, size);
}

std::string Sha256Hasher::hex_digest() {
    const auto digest = _context->state.finish();
    return hex_text(digest.data(), digest.size());
}

#else

struct Sha256Hasher::Context {
    Context() : digest(EVP_MD_CTX_new()) {}
    ~Context() { EVP_MD_CTX_free(digest); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    EVP_MD_CTX* digest;
};

Sha256Hasher::Sha256Hasher() : _context(std::make_unique<Context>()) {
    // When this throws, _context is already built, so its destructor still frees the EVP context;
    // EVP_MD_CTX_free accepts null.
    if (!_context->digest || EVP_DigestInit_ex(_context->digest, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 digest could not be set up");
    }
}

void Sha256Hasher::update(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(_context->digest, data, size) != 1) {
        throw std::runtime_error("SHA-256 digest update failed");
    }
}

std::string Sha256Hasher::hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_context->digest, digest, &length) != 1) {
        throw std::runtime_error("SHA-256 digest could not be finished");
    }
    return hex_text(digest, length);
}

#endif

// Defaulted here, where Context is complete, because unique_ptr needs the full type to delete it.
Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

std::string sha256_hex(std::string_view data) {
    Sha256Hasher hasher;
    hasher.update(data.data(), data.size());
    return hasher.hex_digest();
}

}  // namespace vireth
