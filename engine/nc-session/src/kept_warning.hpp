#pragma once
// A warning about a whole program or file rather than one of its blocks.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "tarn/core/diagnostics.hpp"

namespace tarn {

// The warning `code` with its rendered `message` on `line` of the run, kept
// whatever the list holds (a list full of a foreign program's errors, say).
inline Diagnostic kept_warning(std::string message, std::string_view code, std::uint32_t line) {
    Diagnostic d;
    d.message = std::move(message);
    d.code = code;
    d.severity = Severity::Warning;
    d.pos.line = line;
    d.count = 1;
    d.always_kept = true;
    return d;
}

}  // namespace tarn
