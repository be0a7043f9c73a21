// Siemens 840D sl milling: code tables and switches.

#include "tarn/core/dialect.hpp"

namespace tarn {

Dialect siemens_dialect() {
    Dialect d;
    d.id = "siemens-840dsl-mill";
    // Numbers mean what they say, with or without a decimal point: no increments.
    d.edge_per_tool = true;
    d.named_calls = true;
    d.calls_by_name = true;
    d.default_d = 1;
    d.dwell_from_f = true;  // "G4 F2" dwells two seconds
    return d;
}

}  // namespace tarn
