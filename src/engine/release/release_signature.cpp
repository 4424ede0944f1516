/*
 * Makes and checks a release manifest's signature with libcrypto's Ed25519 calls. Both directions
 * read the PEM key through a memory BIO, drop a key of another kind and give a digest context the
 * whole message in one call. Checking answers false alike for a bad key, a failed set-up and a
 * wrong signature, while signing throws std::runtime_error. The BIO, key and context sit in
 * unique_ptrs, so an early return or a throw frees them.
 */
#include "engine/release/release_signature.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace vireth {

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// The BIO reads straight from the bytes of `pem` without copying them, so that text must outlive
// it.
std::unique_ptr<BIO, BioFree> memory_of(std::string_view pem) {
    return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

// Only an Ed25519 key: an RSA or EC key of the right PEM kind would otherwise be taken and
// checked with another algorithm than the one the manifest promises.
Key ed25519_only(EVP_PKEY* key) {
    // Ownership is taken at once, so the reset below frees a key of the wrong kind. Null, from PEM
    // that could not be read, stays null.
    Key held(key);
    if (held && EVP_PKEY_id(held.get()) != EVP_PKEY_ED25519) {
        held.reset();
    }
    return held;
}

Key public_key(std::string_view pem) {
    const auto bio = memory_of(pem);
    if (!bio) {
        return {};
    }
    return ed25519_only(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

}  // namespace

bool is_release_public_key(std::string_view public_key_pem) {
    return static_cast<bool>(public_key(public_key_pem));
}

bool release_signature_valid(std::string_view public_key_pem, std::string_view message,
                             std::string_view signature) {
    if (signature.size() != ED25519_SIGNATURE_SIZE) {
        return false;
    }
    const Key key = public_key(public_key_pem);
    const Context context(EVP_MD_CTX_new());
    if (!key || !context) {
        return false;
    }
    // Ed25519 hashes the message itself: no digest is named, and the message goes in whole.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Only 1 is a match. A mismatch gives 0 and an error may give a negative value, which a plain
    // truth test would accept.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

std::string sign_release(std::string_view private_key_pem, std::string_view message) {
    const auto bio = memory_of(private_key_pem);
    const Key key =
        bio ? ed25519_only(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)) : Key();
    if (!key) {
        throw std::runtime_error("not an Ed25519 private key in PEM form");
    }
    const Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        throw std::runtime_error("the signature could not be set up");
    }
    std::string signature(ED25519_SIGNATURE_SIZE, '\0');
    // Goes in as the room in the buffer and comes back as the bytes written.
    std::size_t length = signature.size();
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        length != ED25519_SIGNATURE_SIZE) {
        throw std::runtime_error("the manifest could not be signed");
    }
    return signature;
}

}  // namespace vireth
