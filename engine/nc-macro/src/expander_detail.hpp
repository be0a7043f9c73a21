#pragma once
// Small helpers shared by the expander's sources.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tarn/core/text.hpp"
#include "tarn/macro/expander_types.hpp"
#include "tarn/parse/block.hpp"

namespace tarn {
namespace {

// A sequence number: finite, not negative (-0 counts as 0), within 1e-6 of
// an integer of at most 1e12.
inline std::optional<std::uint64_t> sequence_key(double v) {
    if (!std::isfinite(v) || v < 0.0) return std::nullopt;
    const double r = std::round(v);
    if (r > 1e12 || std::fabs(v - r) > 1e-6) return std::nullopt;
    return static_cast<std::uint64_t>(r);
}

// A program number: finite, not below -0.5, within 1e-6 of an integer of at
// most 4294967295; values just below 0 give 0.
inline std::optional<std::uint32_t> program_key(double v) {
    if (!std::isfinite(v) || v < -0.5) return std::nullopt;
    const double r = std::round(v);
    if (r > 4294967295.0 || std::fabs(v - r) > 1e-6) return std::nullopt;
    return r <= 0.0 ? 0u : static_cast<std::uint32_t>(r);
}

// An M value as the integer it names: finite, not negative, within 1e-6 of
// an integer of at most 1e12.
inline std::optional<std::uint64_t> code_integer(double v) { return sequence_key(v); }

// The expanded form of `word` as far as the block itself tells it: the
// copied fields and, for a number as written, its value (0 when it has none)
// and decimal point. Expression values and the sign are the caller's.
// `expand_word` fills a new ExpandedWord where it lies.
inline void copy_word_fields(ExpandedWord& out, const Word& word) {
    out.index = word.index;
    out.start = word.start;
    out.end = word.end;
    out.mode = word.mode;
    out.letter = word.letter;
}
inline void expand_word(ExpandedWord& out, const Word& word) {
    copy_word_fields(out, word);
    if (const NumberLiteral* number = word.number()) {
        out.value = number->has_value ? number->value : 0.0;
        out.has_decimal_point = number->has_point;
    }
}
inline ExpandedWord expanded_word(const Word& word) {
    ExpandedWord out;
    expand_word(out, word);
    return out;
}

// The statements of structured control flow and jumps.
inline bool is_control(StatementKind kind) {
    switch (kind) {
        case StatementKind::Jump:
        case StatementKind::IfBlock:
        case StatementKind::Else:
        case StatementKind::EndIf:
        case StatementKind::WhileBlock:
        case StatementKind::EndWhile:
        case StatementKind::For:
        case StatementKind::EndFor:
        case StatementKind::Loop:
        case StatementKind::EndLoop:
        case StatementKind::Repeat:
        case StatementKind::Until:
            return true;
        default:
            return false;
    }
}

}  // namespace
}  // namespace tarn
