#pragma once

// Sixteen bytes at a time, in one source for every target with 128-bit
// vectors: x86-64 (SSE2) and WebAssembly with its SIMD instructions. The
// compiler's vector types carry the work; only the mask of lanes that answer
// true is a target's own instruction. TARN_BYTE_LANES is 1 where they are at
// hand; elsewhere the callers read byte by byte.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TARN_BYTE_LANES 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define TARN_BYTE_LANES 1
#else
#define TARN_BYTE_LANES 0
#endif

#if TARN_BYTE_LANES
namespace tarn::lanes {

// Sixteen bytes; a comparison of two answers a Mask, each lane all ones
// (true) or all zeros.
typedef unsigned char Bytes __attribute__((vector_size(16)));
typedef signed char Mask __attribute__((vector_size(16)));

inline Bytes load(const void* p) {
    Bytes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Bytes splat(unsigned char c) { return Bytes{} + c; }

// Bit i set for each true lane i.
inline unsigned bits(Mask m) {
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(m)));
#else
    return static_cast<unsigned>(wasm_i8x16_bitmask(reinterpret_cast<v128_t>(m)));
#endif
}

// The sum of the sixteen lanes.
inline std::uint32_t sum(Bytes v) {
    std::uint64_t half[2];
    std::memcpy(half, &v, sizeof half);
    constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFull;
    std::uint32_t total = 0;
    for (const std::uint64_t h : half) {
        // Four sums of two bytes (at most 510 each), then their sum in the
        // top sixteen bits.
        const std::uint64_t pairs = (h & kEven) + ((h >> 8) & kEven);
        total += static_cast<std::uint32_t>((pairs * 0x0001000100010001ull) >> 48);
    }
    return total;
}

// How many of the `n` bytes at `p` are `c`.
inline std::uint32_t count(const unsigned char* p, std::size_t n, unsigned char c) {
    const Bytes wanted = splat(c);
    std::uint32_t found = 0;
    std::size_t i = 0;
    while (n - i >= 16) {
        // Each hit adds one to its lane; the lanes are summed before any of
        // them can overflow.
        Bytes hits{};
        for (int round = 0; round < 255 && n - i >= 16; ++round, i += 16) {
            hits -= reinterpret_cast<Bytes>(load(p + i) == wanted);
        }
        found += sum(hits);
    }
    for (; i < n; ++i) found += p[i] == c ? 1 : 0;
    return found;
}

}  // namespace tarn::lanes
#endif
