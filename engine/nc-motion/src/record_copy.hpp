#pragma once
// The copy of a MotionRecord into a segment of the planner (once into the
// window, once out of it with its timing).

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "tarn/interp/records.hpp"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace tarn {

inline void copy_record(MotionRecord& to, const MotionRecord& from) {
#if defined(__wasm_simd128__)
    // In WebAssembly a copy of a whole record compiles to a bulk memory copy,
    // which the engines run as a call into their runtime: it costs far more
    // than the copy itself. Sixteen-byte moves written out stay inline.
    static_assert(std::is_trivially_copyable_v<MotionRecord>);
    constexpr std::size_t kSize = sizeof(MotionRecord);
    constexpr std::size_t kVectors = kSize / 16;
    auto* const out = reinterpret_cast<unsigned char*>(&to);
    const auto* const in = reinterpret_cast<const unsigned char*>(&from);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (wasm_v128_store(out + 16 * I, wasm_v128_load(in + 16 * I)), ...);
    }(std::make_index_sequence<kVectors>{});
    if constexpr (kSize % 16 != 0) std::memcpy(out + 16 * kVectors, in + 16 * kVectors, kSize % 16);
#else
    copy_motion(to, from);
#endif
}

}  // namespace tarn
