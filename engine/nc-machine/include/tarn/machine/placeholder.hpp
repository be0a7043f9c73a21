#pragma once
// Placeholder machines: complete records built directly, with no machine
// file, for a front end asked for a bare "3axis" or "5axis" machine that names
// no built-in template. Fixed values of a vertical machining centre at level
// T0, no kinematic chain, no setup tables; their names say that they describe
// no real machine.

#include "tarn/machine/machine.hpp"

namespace tarn {

// "placeholder-3axis": linear X, Y, Z; a continuous and an exact-stop motion
// model; the reader's default non-cutting and canned settings.
Machine placeholder_3axis();

// "placeholder-5axis": the three-axis placeholder with rotary B and C appended
// (axis indices X 0, Y 1, Z 2, B 3, C 4); the rotary axes are timed as plain
// axes, since there is no chain.
Machine placeholder_5axis();

}  // namespace tarn
