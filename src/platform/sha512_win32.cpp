// SHA-512 through CNG's BCrypt functions.

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/sha512.h"

namespace vireth::platform {

namespace {

// Turns a failing status into an exception. The cast to unsigned prints the status as a positive
// number: 0xC0000008 appears as 3221225480, not as a negative value.
void require(NTSTATUS status, const char* what) {
    if (!BCRYPT_SUCCESS(status)) {
        throw std::runtime_error(std::string(what) + " (NTSTATUS " +
                                 std::to_string(static_cast<std::uint32_t>(status)) + ")");
    }
}

}  // namespace

struct Sha512State::Handles {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;

    // The hash goes before the provider it was created from. The null checks matter when the
    // constructor throws halfway: `_handles` is already built by then, so this still runs, perhaps
    // with one or both handles unset.
    ~Handles() {
        if (hash) {
            BCryptDestroyHash(hash);
        }
        if (algorithm) {
            BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }
};

Sha512State::Sha512State() : _handles(std::make_unique<Handles>()) {
    require(BCryptOpenAlgorithmProvider(&_handles->algorithm, BCRYPT_SHA512_ALGORITHM, nullptr, 0),
            "SHA-512 digest could not be set up");
    // With no buffer given, CNG allocates the hash object itself. Without the reusable flag, the
    // hash takes no more data after `finish`.
    require(BCryptCreateHash(_handles->algorithm, &_handles->hash, nullptr, 0, nullptr, 0, 0),
            "SHA-512 digest could not be set up");
}

// Defaulted here because `unique_ptr` needs the complete `Handles` to delete it.
Sha512State::~Sha512State() = default;

void Sha512State::update(const void* data, std::size_t size) {
    // BCryptHashData takes at most 4 GiB a call.
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    // A size of 0 makes no call at all.
    while (size > 0) {
        const auto piece =
            static_cast<ULONG>(std::min<std::size_t>(size, std::numeric_limits<ULONG>::max()));
        require(BCryptHashData(_handles->hash, bytes, piece, 0), "SHA-512 digest update failed");
        bytes += piece;
        size -= piece;
    }
}

std::array<std::uint8_t, 64> Sha512State::finish() {
    std::array<std::uint8_t, 64> digest{};
    // The length passed must equal the digest's 64 bytes, or CNG refuses.
    require(BCryptFinishHash(_handles->hash, digest.data(), static_cast<ULONG>(digest.size()), 0),
            "SHA-512 digest could not be finished");
    return digest;
}

}  // namespace vireth::platform
