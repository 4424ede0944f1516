#pragma once
// Numbers as ZIP archives store them: little-endian, whatever the processor's own order.

#include <cstdint>

namespace vireth {

inline std::uint16_t load_u16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t load_u32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::uint64_t load_u64(const std::uint8_t* bytes) {
    return static_cast<std::uint64_t>(load_u32(bytes)) |
           static_cast<std::uint64_t>(load_u32(bytes + 4)) << 32;
}

}  // namespace vireth
