#pragma once
// The three fitters for the fit tests: the template naming a controller, a
// fitter's values written into a machine text as the fit writes them, and
// its fit over runs and readings.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "../src/fit_steps.hpp"
#include "tarn/calibrate/apply.hpp"
#include "tarn/fit/fit.hpp"

namespace tarn::fit_values {

enum class Fitter { Rapid, Cut, Arc };

// The machine text naming `controller` at its top.
inline std::string with_controller(std::string text, const char* controller) {
    const std::size_t at = text.find("\ncalibration");
    if (at != std::string::npos) text.insert(at + 1, std::string("controller = \"") + controller + "\"\n");
    return text;
}

// The values written into a machine text, only those `only` marks.
inline std::string with_values(Fitter fitter, const std::string& text, std::span<const double> values,
                        const std::vector<bool>& only = {}) {
    switch (fitter) {
        case Fitter::Rapid: return write_rapid_fit(text, values, only);
        case Fitter::Cut: return write_cut_fit(CutContext{text, read_base_accel(text).value()}, values, only);
        case Fitter::Arc: {
            std::string out = text;
            for (std::size_t j = 0; j < 2; ++j) {
                if (j < only.size() && !only[j]) continue;
                out = set_section_key(out, j == 0 ? "arc_accel_clamp" : "arc_min_feedrate", values[j], 6,
                                      std::nullopt)
                          .text;
            }
            return out;
        }
    }
    return text;
}


// The fit of `fitter` over the runs and readings.
inline Result<FitReport> fit(Fitter fitter, const std::string& file, std::span<const std::string> runs,
                      std::span<const double> measured, std::span<const double> resolution, const ProbeSource& source) {
    switch (fitter) {
        case Fitter::Rapid: return fit_rapid(file, runs, measured, resolution, &source);
        case Fitter::Cut: return fit_cut(file, runs, measured, resolution, &source);
        case Fitter::Arc: return fit_arc(file, runs, measured, resolution, &source);
    }
    return make_error(std::string("no fitter"));
}

}  // namespace tarn::fit_values
