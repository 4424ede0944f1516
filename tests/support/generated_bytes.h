#pragma once

#include <cstddef>
#include <string>

namespace vireth::test_support {

// The generated content the test server (/_test/bytes/N and the like) and the archive builder
// ("pattern" entries) produce: byte i is i % 251.
inline std::string pattern_bytes(std::size_t length, std::size_t start = 0) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((start + i) % 251);
    }
    return bytes;
}

}  // namespace vireth::test_support
