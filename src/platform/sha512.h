#pragma once
// SHA-512 from Windows' own cryptography (CNG), for the Ed25519 check of the Windows build
// (engine/release/ed25519_verify.h). Only the Windows build has it; elsewhere the engine uses
// libcrypto.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vireth::platform {

class Sha512State {
public:
    // Throws std::runtime_error when Windows cannot set up the digest.
    Sha512State();
    ~Sha512State();
    Sha512State(const Sha512State&) = delete;
    Sha512State& operator=(const Sha512State&) = delete;

    void update(const void* data, std::size_t size);

    // The digest of everything fed so far; ends the state: call it once.
    std::array<std::uint8_t, 64> finish();

private:
    struct Handles;
    std::unique_ptr<Handles> _handles;
};

}  // namespace vireth::platform
