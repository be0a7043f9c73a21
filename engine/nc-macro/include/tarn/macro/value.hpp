#pragma once
// The value of every macro expression and variable: vacant (null) or a
// finite number.

#include <cstdint>

namespace tarn {

struct MacroValue {
    static constexpr std::uint8_t kNull = 0;
    static constexpr std::uint8_t kNumber = 1;

    std::uint8_t tag = kNull;  // kNull or kNumber
    double number = 0.0;       // meaningless while null

    static constexpr MacroValue null() { return MacroValue{}; }
    // The caller guarantees a finite value; nothing in the macro language
    // ever stores an infinity or a NaN.
    static constexpr MacroValue of(double value) { return MacroValue{kNumber, value}; }

    constexpr bool is_null() const { return tag != kNumber; }
    constexpr bool has_number() const { return tag == kNumber; }
    // The number, or `fallback` when null (the "null as 0" of most operators).
    constexpr double value_or(double fallback) const { return tag == kNumber ? number : fallback; }
    // A number other than 0 is true; 0, -0 and null are false.
    constexpr bool truth() const { return tag == kNumber && number != 0.0; }

    // Null equals null; numbers compare exactly (so -0 equals 0).
    friend constexpr bool operator==(const MacroValue& a, const MacroValue& b) {
        if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
        return a.number == b.number;
    }
};

}  // namespace tarn
