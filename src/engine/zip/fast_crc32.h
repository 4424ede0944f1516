#pragma once
// The CRC-32 of ZIP entries (zlib's crc32), as fast as the processor allows: on x86-64
// processors with carry-less multiplication (PCLMULQDQ, every one since 2010) the bytes are
// folded 64 at a time, several times faster than zlib's tables, which remain the answer
// everywhere else. The full check of the installed client reads gigabytes through it.

#include <cstddef>
#include <cstdint>

namespace vireth {

// The CRC-32 of `size` bytes at `data`, continuing `crc` (0 to begin), as zlib's crc32 gives it.
std::uint32_t fast_crc32(std::uint32_t crc, const void* data, std::size_t size);

// The CRC-32 of two pieces one after the other, from the first's CRC-32, the second's and the
// second's length (zlib's crc32_combine): pieces summed on different threads join into the
// whole's.
std::uint32_t joined_crc32(std::uint32_t first, std::uint32_t second, std::uint64_t second_size);

}  // namespace vireth
