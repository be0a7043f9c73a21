#pragma once
// The keys of G codes in the code tables: round(G value x 100), and the keys
// of the G codes that a rule outside the tables names.

#include <cstdint>

namespace tarn {

// round(value x 100) clamped to 0..4294967295: G1 -> 100, G54.1 -> 5410.
// NaN gives 4294967295, which no table row holds. Callers reject values
// outside 0..10000 before keying them.
std::uint32_t g_code_key(double value);

// Keys of G codes that a rule outside the tables names.
inline constexpr std::uint32_t kGToolLengthNegative = 4400;  // G44: the length offset subtracted
inline constexpr std::uint32_t kGHighSpeedPeckCycle = 7300;  // G73
inline constexpr std::uint32_t kGLeftTapCycle = 7400;        // G74
inline constexpr std::uint32_t kGFineBoreCycle = 7600;       // G76
inline constexpr std::uint32_t kGFirstDrillCycle = 8100;     // G81
inline constexpr std::uint32_t kGLastDrillCycle = 8900;      // G89

// The ISO canned-cycle G codes by key: G73, G74, G76 and G81 to G89.
constexpr bool is_iso_canned_cycle_key(std::uint32_t key) {
    return key == kGHighSpeedPeckCycle || key == kGLeftTapCycle || key == kGFineBoreCycle ||
           (key >= kGFirstDrillCycle && key <= kGLastDrillCycle);
}

}  // namespace tarn
