// The Windows build checks signatures with libgcrypt: its other libraries have no libcrypto, and
// Windows' CNG has no Ed25519. It never signs: that is the operator's tool, run on the operator's
// machine with libcrypto.
#include "engine/release/release_signature.h"

#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <gcrypt.h>

#include "engine/release/ed25519_public_key_pem.h"

namespace vireth {

namespace {

// libgcrypt must be set up once before any other call. Nothing here holds a secret, so the
// secure memory pool (which wants locked pages and would warn without them) is left off.
bool gcrypt_ready() {
    static const bool READY = [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
            return false;
        }
        return gcry_control(GCRYCTL_DISABLE_SECMEM, 0) == 0 &&
               gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0) == 0;
    }();
    return READY;
}

class Sexp {
public:
    Sexp() = default;
    ~Sexp() { gcry_sexp_release(_sexp); }
    Sexp(const Sexp&) = delete;
    Sexp& operator=(const Sexp&) = delete;

    gcry_sexp_t* out() { return &_sexp; }
    gcry_sexp_t get() const { return _sexp; }

private:
    gcry_sexp_t _sexp = nullptr;
};

int length_of(std::size_t size) {
    return static_cast<int>(size);
}

// RFC 8032 refuses an S at or above the group's order L; libgcrypt 1.10 reduces it instead, so
// S + L would pass as a second signature of the same manifest, which libcrypto refuses. Both
// builds must give the same verdict, so the rule is checked here first. L in little-endian, as S
// is written.
constexpr std::array<std::uint8_t, 32> ORDER = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

bool below_order(std::string_view s) {
    for (std::size_t i = ORDER.size(); i-- > 0;) {
        const auto byte = static_cast<std::uint8_t>(s[i]);
        if (byte != ORDER[i]) {
            return byte < ORDER[i];
        }
    }
    return false;
}

}  // namespace

bool is_release_public_key(std::string_view public_key_pem) {
    std::array<std::uint8_t, 32> key{};
    return ed25519_public_key_of_pem(public_key_pem, key);
}

bool release_signature_valid(std::string_view public_key_pem, std::string_view message,
                             std::string_view signature) {
    std::array<std::uint8_t, 32> raw_key{};
    // libgcrypt takes lengths as int; a manifest is a few kilobytes, so a longer one is no release.
    if (message.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        signature.size() != ED25519_SIGNATURE_SIZE ||
        !below_order(signature.substr(ED25519_SIGNATURE_SIZE / 2)) ||
        !ed25519_public_key_of_pem(public_key_pem, raw_key) || !gcrypt_ready()) {
        return false;
    }
    Sexp key;
    Sexp signed_value;
    Sexp data;
    if (gcry_sexp_build(key.out(), nullptr,
                        "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                        length_of(raw_key.size()), raw_key.data()) != 0 ||
        gcry_sexp_build(signed_value.out(), nullptr, "(sig-val (eddsa (r %b) (s %b)))",
                        length_of(ED25519_SIGNATURE_SIZE / 2), signature.data(),
                        length_of(ED25519_SIGNATURE_SIZE / 2),
                        signature.data() + ED25519_SIGNATURE_SIZE / 2) != 0 ||
        // Ed25519 hashes the message itself: the value is the manifest's bytes, whole.
        gcry_sexp_build(data.out(), nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        length_of(message.size()), message.data()) != 0) {
        return false;
    }
    return gcry_pk_verify(signed_value.get(), data.get(), key.get()) == 0;
}

std::string sign_release(std::string_view, std::string_view) {
    throw std::runtime_error("this build cannot sign a release; publish with the Linux build");
}

}  // namespace vireth
