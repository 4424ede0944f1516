#pragma once
// SHA-256 fed piece by piece, so a download can be digested while it is written.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vireth {

class Sha256Hasher {
public:
    // Throws std::runtime_error when the crypto library cannot set up the digest.
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(Sha256Hasher&&) noexcept;
    Sha256Hasher& operator=(Sha256Hasher&&) noexcept;

    void update(const void* data, std::size_t size);

    // The digest of everything fed so far as 64 lower-case hexadecimal digits. Ends the
    // hasher: call it once.
    std::string hex_digest();

private:
    // libcrypto's digest context, or on Windows the system's (platform/sha256.h).
    struct Context;
    std::unique_ptr<Context> _context;
};

// The lower-case hexadecimal SHA-256 of `data`.
std::string sha256_hex(std::string_view data);

}  // namespace vireth
