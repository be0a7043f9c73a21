#pragma once
// The one test of whether a number of seconds is still a time.

#include <cmath>

namespace tarn {

// Whole seconds are exact below 2^53; from there on (and for infinity and
// NaN) a clock or a sum no longer says how long anything took.
inline constexpr double kLargestExactSeconds = 9007199254740992.0;

// True for a finite number of seconds whose magnitude is below 2^53.
inline bool exact_seconds(double seconds) { return std::fabs(seconds) < kLargestExactSeconds; }

}  // namespace tarn
