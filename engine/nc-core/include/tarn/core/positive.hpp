#pragma once
// The one test of whether a length, rate or limit takes part in a
// computation.

#include <cmath>

namespace tarn {

// Finite and above zero: 0 (not set), a negative value, NaN and infinity
// bind nothing.
inline bool positive_finite(double x) { return x > 0.0 && std::isfinite(x); }

}  // namespace tarn
