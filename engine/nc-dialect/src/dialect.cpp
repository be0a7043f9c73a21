#include "tarn/dialect/dialect.hpp"

#include <algorithm>
#include <cmath>

#include "tarn/core/unicode.hpp"

namespace tarn {

Dialect dialect_for_family(ControllerFamily family) {
    switch (static_cast<std::uint8_t>(family)) {
        case 0: return fanuc_dialect();
        case 1: return siemens_dialect();
        default: return heidenhain_dialect();
    }
}

SyntaxOptions syntax_options_for_id(std::string_view id) {
    if (id.starts_with("heidenhain")) return heidenhain_syntax();
    if (id.starts_with("siemens")) return siemens_syntax();
    return fanuc_syntax();
}

DialectWithSyntax dialect_options(ControllerFamily family) {
    DialectWithSyntax out{dialect_for_family(family), {}};
    out.syntax = syntax_options_for_id(out.dialect.id);
    return out;
}

std::uint32_t g_code_key(double value) {
    const double scaled = std::round(value * 100.0);
    if (std::isnan(scaled)) return 4294967295u;
    if (scaled <= 0.0) return 0;
    if (scaled >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(scaled);
}

std::optional<CodeCommand> find_g_code(std::span<const GCodeEntry> table, std::uint32_t key) {
    for (const GCodeEntry& row : table) {
        if (row.code != key) continue;
        if (row.command.absent()) return std::nullopt;
        return row.command;
    }
    return std::nullopt;
}

std::optional<CodeCommand> find_g_code(const Dialect& dialect, std::uint32_t key) {
    return find_g_code(dialect.g_codes, key);
}

MFunction find_m_code(std::span<const MCodeEntry> table, std::uint32_t code) {
    for (const MCodeEntry& row : table) {
        if (row.code == code) return row.command;
    }
    return MFunction::auxiliary();
}

MFunction find_m_code(const Dialect& dialect, std::uint32_t code) { return find_m_code(dialect.m_codes, code); }

namespace {

constexpr char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold_ascii(a[i]) != fold_ascii(b[i])) return false;
    }
    return true;
}

// Walks the words of a name (pieces between runs of Unicode white space)
// without copying it. Invalid UTF-8 bytes belong to the word they stand in.
class WordCursor {
public:
    explicit WordCursor(std::string_view text) : text_(text) {}

    // The next word, or an empty view at the end.
    std::string_view next() {
        skip(true);
        const std::size_t start = at_;
        skip(false);
        return text_.substr(start, at_ - start);
    }

private:
    // Advances over white space (blank = true) or over a word (blank = false).
    void skip(bool blank) {
        while (at_ < text_.size()) {
            const DecodedChar ch = decode_utf8(text_, at_);
            if ((ch.valid && is_white_space(ch.value)) != blank) return;
            at_ += ch.length;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool has_white_space(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar ch = decode_utf8(text, at);
        if (ch.valid && is_white_space(ch.value)) return true;
        at += ch.length;
    }
    return false;
}

// True when `entry` equals the words of `name` joined by single blanks, ASCII
// letters compared without case.
bool equals_joined_words(std::string_view entry, std::string_view name) {
    WordCursor words(name);
    std::size_t pos = 0;
    bool first = true;
    for (std::string_view word = words.next(); !word.empty(); word = words.next()) {
        if (!first) {
            if (pos >= entry.size() || entry[pos] != ' ') return false;
            ++pos;
        }
        first = false;
        if (entry.size() - pos < word.size()) return false;
        if (!equal_ignoring_ascii_case(entry.substr(pos, word.size()), word)) return false;
        pos += word.size();
    }
    return !first && pos == entry.size();
}

}  // namespace

std::optional<CodeCommand> lookup_named_entry(std::span<const NamedEntry> table, std::string_view name) {
    for (const NamedEntry& entry : table) {
        if (equal_ignoring_ascii_case(entry.name, name)) return entry.command;
    }
    return std::nullopt;
}

std::optional<CodeCommand> find_named_command(std::span<const NamedEntry> table, std::string_view name) {
    if (name.empty() || !has_white_space(name)) return lookup_named_entry(table, name);
    const std::string_view first_word = WordCursor(name).next();
    if (first_word.empty()) return std::nullopt;  // white space only
    for (const NamedEntry& entry : table) {
        if (equals_joined_words(entry.name, name)) return entry.command;
    }
    return lookup_named_entry(table, first_word);
}

std::optional<CodeCommand> find_named_command(const Dialect& dialect, std::string_view name) {
    return find_named_command(dialect.named, name);
}

bool is_standard_cycle(const Dialect& dialect, std::string_view name) {
    if (dialect.standard_cycles.empty() || name.empty() || name.size() > 16) return false;
    char upper[16];
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return std::binary_search(dialect.standard_cycles.begin(), dialect.standard_cycles.end(),
                              std::string_view(upper, name.size()));
}

std::span<const std::string_view> program_file_extensions() {
    static constexpr std::string_view kExtensions[] = {"nc",  "cnc", "tap", "eia", "min", "mpf",
                                                       "ptp", "txt", "spf", "h",   "i"};
    return kExtensions;
}

}  // namespace tarn
