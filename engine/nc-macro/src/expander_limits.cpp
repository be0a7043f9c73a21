// Limits of the expander embedded in an interpreter.

#include "tarn/dialect/dialect.hpp"
#include "tarn/macro/expander_types.hpp"

namespace tarn {

ExpanderLimits ExpanderLimits::from_dialect(const Dialect& dialect) {
    ExpanderLimits limits;
    if (!dialect.input_increments) {
        limits.linear_increment = 1.0;
        limits.rotary_increment = 1.0;
        limits.feed_increment = 1.0;
        return limits;
    }
    const double x = dialect.input_increments->linear;
    limits.rotary_increment = dialect.input_increments->rotary;
    if (dialect.starts_inch) {
        // Inch programs: one more decimal for lengths, feeds in tenths.
        limits.linear_increment = x / 10.0;
        limits.feed_increment = 10.0 * x;
    } else {
        limits.linear_increment = x;
        limits.feed_increment = 1000.0 * x;
    }
    return limits;
}

}  // namespace tarn
