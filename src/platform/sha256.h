#pragma once
// SHA-256 from Windows' own cryptography (CNG), so that the Windows build needs no crypto
// library of its own. Only the Windows build has it; elsewhere the engine uses libcrypto.

#include <array>
#include <cstddef>
#include <memory>

namespace vireth::platform {

class Sha256State {
public:
    // Throws std::runtime_error when Windows cannot set up the digest.
    Sha256State();
    ~Sha256State();
    Sha256State(const Sha256State&) = delete;
    Sha256State& operator=(const Sha256State&) = delete;

    void update(const void* data, std::size_t size);

    // The digest of everything fed so far; ends the state: call it once.
    std::array<unsigned char, 32> finish();

private:
    struct Handles;
    std::unique_ptr<Handles> _handles;
};

}  // namespace vireth::platform
