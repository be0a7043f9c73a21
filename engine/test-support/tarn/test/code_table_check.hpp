#pragma once
// Consistency checks of the code tables, for the tests of the dialects: every
// row that is known and not modelled explains why, beginning with its code.
// Each check returns one line per problem; empty means sound.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/numbers.hpp"
#include "tarn/dialect/dialect.hpp"

namespace tarn {

namespace code_table_check_detail {

// True when `note` begins with `letter`, a number keyed like the row's code
// (leading zeros allowed: "G07.1" names key 710), and no further digit.
inline bool note_names_code(std::string_view note, char letter, std::uint32_t code, bool g_key) {
    if (note.empty() || note[0] != letter) return false;
    std::size_t end = 1;
    while (end < note.size() && ((note[end] >= '0' && note[end] <= '9') || note[end] == '.')) ++end;
    std::string_view number = note.substr(1, end - 1);
    while (!number.empty() && number.back() == '.') number.remove_suffix(1);
    const auto value = parse_decimal(number);
    if (!value) return false;
    if (g_key) return g_code_key(*value) == code;
    return *value == static_cast<double>(code);
}

}  // namespace code_table_check_detail

// Every Unsupported, UnsupportedSetup and Approximate G row has a note that
// begins with its G code.
inline std::vector<std::string> check_g_notes(std::span<const GCodeEntry> table) {
    std::vector<std::string> problems;
    for (const GCodeEntry& row : table) {
        if (!row.command.has_note_payload()) continue;
        if (!code_table_check_detail::note_names_code(row.command.note, 'G', row.code, true)) {
            problems.push_back("G key " + format_uint(row.code) + ": note \"" + std::string(row.command.note) +
                               "\" does not begin with its code");
        }
    }
    return problems;
}

// Every Unsupported M row has a note that begins with its M code.
inline std::vector<std::string> check_m_notes(std::span<const MCodeEntry> table) {
    std::vector<std::string> problems;
    for (const MCodeEntry& row : table) {
        if (row.command.tag != MFunctionTag::Unsupported) continue;
        if (!code_table_check_detail::note_names_code(row.command.note, 'M', row.code, false)) {
            problems.push_back("M" + format_uint(row.code) + ": note \"" + std::string(row.command.note) +
                               "\" does not begin with its code");
        }
    }
    return problems;
}

// Every Unsupported, UnsupportedSetup and Approximate named row has a
// non-empty note; with `begins_with_name`, the note also begins with the name.
inline std::vector<std::string> check_named_notes(std::span<const NamedEntry> table, bool begins_with_name = true) {
    std::vector<std::string> problems;
    for (const NamedEntry& row : table) {
        if (!row.command.has_note_payload()) continue;
        const std::string_view note = row.command.note;
        if (note.empty() || (begins_with_name && !note.starts_with(row.name))) {
            problems.push_back("\"" + std::string(row.name) + "\": note \"" + std::string(note) +
                               (note.empty() ? "\" is empty" : "\" does not begin with its name"));
        }
    }
    return problems;
}

// The three table checks of one dialect, in the order G, M, named.
inline std::vector<std::string> check_dialect_notes(const Dialect& dialect, bool named_notes_begin_with_name = true) {
    std::vector<std::string> problems = check_g_notes(dialect.g_codes);
    for (std::string& p : check_m_notes(dialect.m_codes)) problems.push_back(std::move(p));
    for (std::string& p : check_named_notes(dialect.named, named_notes_begin_with_name)) problems.push_back(std::move(p));
    return problems;
}

}  // namespace tarn
