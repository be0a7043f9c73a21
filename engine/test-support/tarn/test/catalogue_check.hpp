#pragma once
// Consistency checks of constant tables, for the components' tests: message
// catalogues (every text of an entry uses the same placeholders) and code
// tables (every row that is known and not modelled explains why, beginning
// with its code). Each check returns one line per problem; empty means sound.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/dialect.hpp"
#include "tarn/core/diagnostics.hpp"
#include "tarn/core/numbers.hpp"

namespace tarn {

// The distinct placeholder names of a text ("{name}" with a name of ASCII
// letters, digits and '_'), sorted.
inline std::vector<std::string_view> placeholder_names(std::string_view text) {
    std::vector<std::string_view> names;
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        std::size_t at = open + 1;
        while (at < text.size()) {
            const char c = text[at];
            const bool name_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            if (!name_char) break;
            ++at;
        }
        if (at > open + 1 && at < text.size() && text[at] == '}') names.push_back(text.substr(open + 1, at - open - 1));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Every entry's English and Japanese texts use the Chinese text's placeholder
// set. An empty English or Japanese text renders the Chinese one and is not
// compared; an empty Chinese text is a problem.
inline std::vector<std::string> check_catalogue_placeholders(std::span<const MessageDef> catalogue) {
    std::vector<std::string> problems;
    for (const MessageDef& def : catalogue) {
        if (def.text.zh.empty()) {
            problems.push_back(std::string(def.code) + ": empty Chinese text");
            continue;
        }
        const auto zh = placeholder_names(def.text.zh);
        const std::string_view others[] = {def.text.en, def.text.ja};
        const char* const labels[] = {"en", "ja"};
        for (std::size_t i = 0; i < 2; ++i) {
            if (others[i].empty()) continue;
            if (placeholder_names(others[i]) != zh) {
                problems.push_back(std::string(def.code) + ": placeholders of the " + labels[i] +
                                   " text differ from the Chinese text");
            }
        }
    }
    return problems;
}

namespace catalogue_check_detail {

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

}  // namespace catalogue_check_detail

// Every Unsupported, UnsupportedSetup and Approximate G row has a note that
// begins with its G code.
inline std::vector<std::string> check_g_notes(std::span<const GCodeEntry> table) {
    std::vector<std::string> problems;
    for (const GCodeEntry& row : table) {
        if (!row.command.has_note_payload()) continue;
        if (!catalogue_check_detail::note_names_code(row.command.note, 'G', row.code, true)) {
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
        if (!catalogue_check_detail::note_names_code(row.command.note, 'M', row.code, false)) {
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
