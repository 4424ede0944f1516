#pragma once
// SHA-256 fed piece by piece, so a download can be digested while it is written.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace vireth {

class Sha256Hasher {
public:
    // Throws std::runtime_error when the crypto library cannot set up the digest.
    Sha256Hasher();

    void update(const void* data, std::size_t size);

    // The digest of everything fed so far as 64 lower-case hexadecimal digits. Ends the
    // hasher: call it once.
    std::string hex_digest();

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> _context;
};

// The lower-case hexadecimal SHA-256 of `data`.
std::string sha256_hex(std::string_view data);

}  // namespace vireth
