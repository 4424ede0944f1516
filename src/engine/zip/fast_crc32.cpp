#include "engine/zip/fast_crc32.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VIRETH_CRC32_FOLDING 1
#include <immintrin.h>
#endif

namespace vireth {

namespace {

std::uint32_t table_crc32(std::uint32_t crc, const unsigned char* bytes, std::size_t size) {
    return static_cast<std::uint32_t>(crc32_z(crc, bytes, size));
}

#ifdef VIRETH_CRC32_FOLDING

#define VIRETH_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

VIRETH_FOLDING_TARGET inline __m128i load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One lane carried forward over the next 16 bytes (or the next lane): its two halves multiplied
// by the two constants, added to what follows.
VIRETH_FOLDING_TARGET inline __m128i fold(__m128i lane, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folding by carry-less multiplication: four 128-bit lanes are carried forward over the data,
// 64 bytes a step, by multiplying with x^(512+64) and x^512 modulo the CRC's polynomial (the
// constants, bit-reflected as the CRC is); the lanes are then folded into one, that one into 64
// and 32 bits, and reduced to the remainder (Barrett reduction). `crc` is the running remainder
// (the complement of zlib's value); `size` is a multiple of 16 and at least 64.
VIRETH_FOLDING_TARGET std::uint32_t folded_crc32(std::uint32_t crc, const unsigned char* bytes,
                                                 std::size_t size) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i polynomial = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low_words = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x1 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(bytes + 16);
    __m128i x3 = load(bytes + 32);
    __m128i x4 = load(bytes + 48);
    bytes += 64;
    size -= 64;
    while (size >= 64) {
        x1 = fold(x1, k1k2, load(bytes));
        x2 = fold(x2, k1k2, load(bytes + 16));
        x3 = fold(x3, k1k2, load(bytes + 32));
        x4 = fold(x4, k1k2, load(bytes + 48));
        bytes += 64;
        size -= 64;
    }
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    while (size >= 16) {
        x1 = fold(x1, k3k4, load(bytes));
        bytes += 16;
        size -= 16;
    }
    // 128 bits to 64, then to 32 more.
    __m128i x2b = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
    x2b = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low_words);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k5, 0x00), x2b);
    // Barrett reduction to the 32-bit remainder.
    x2b = _mm_and_si128(x1, low_words);
    x2b = _mm_clmulepi64_si128(x2b, polynomial, 0x10);
    x2b = _mm_and_si128(x2b, low_words);
    x2b = _mm_clmulepi64_si128(x2b, polynomial, 0x00);
    x1 = _mm_xor_si128(x1, x2b);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool processor_folds() {
    static const bool folds = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return folds;
}

#endif

}  // namespace

std::uint32_t fast_crc32(std::uint32_t crc, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
#ifdef VIRETH_CRC32_FOLDING
    if (size >= 64 && processor_folds()) {
        const std::size_t folded = size & ~std::size_t{15};
        crc = ~folded_crc32(~crc, bytes, folded);
        bytes += folded;
        size -= folded;
    }
#endif
    return table_crc32(crc, bytes, size);
}

std::uint32_t joined_crc32(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
    // zlib's length is a long, 32 bits on Windows; joining is linear (the first CRC carried over
    // the second's length, then added), so a longer second piece is carried over in steps.
    constexpr std::uint64_t STEP = std::uint64_t{1} << 30;
    while (second_size > STEP) {
        first = static_cast<std::uint32_t>(crc32_combine(first, 0, static_cast<z_off_t>(STEP)));
        second_size -= STEP;
    }
    return static_cast<std::uint32_t>(
        crc32_combine(first, second, static_cast<z_off_t>(second_size)));
}

}  // namespace vireth
