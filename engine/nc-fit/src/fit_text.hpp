#pragma once
// Text pieces of the fitters' reports. Internal to nc-fit.

#include <initializer_list>
#include <string>
#include <string_view>

#include "tarn/core/numbers.hpp"

namespace tarn::fit_text {

// The text right-aligned in `width` characters (ASCII texts only: numbers).
inline void append_right(std::string& out, std::string_view text, std::size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out += text;
}

// The residual field of a report: 2 decimals in 12 characters and " %".
inline void append_residual(std::string& out, std::string_view label, double residual) {
    out += label;
    append_right(out, format_fixed(residual, 2), 12);
    out += " %\n";
}

// A warning paragraph: a blank line, then every line with its line feed.
inline void append_paragraph(std::string& out, std::initializer_list<std::string_view> lines) {
    out += '\n';
    for (const std::string_view line : lines) {
        out += line;
        out += '\n';
    }
}

}  // namespace tarn::fit_text
