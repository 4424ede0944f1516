#pragma once
// SHA-512 of a few pieces of bytes one after the other, which Ed25519 hashes: libcrypto's
// natively, Windows' own (platform/sha512.h) in the Windows build.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace vireth {

// Throws std::runtime_error when the digest cannot be set up.
std::array<std::uint8_t, 64> sha512_of(std::initializer_list<std::string_view> pieces);

}  // namespace vireth
