#include "tarn/calibrate/apply.hpp"

#include <algorithm>
#include <vector>

#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"
#include "text_lines.hpp"

namespace tarn {

using calibrate_detail::LineCursor;
using calibrate_detail::leading_white_space;
using calibrate_detail::strip_line_end;
using calibrate_detail::trim_leading;
using calibrate_detail::trim_trailing;

namespace {

enum class LineKind { Header, Comment, Blank, Other };

LineKind classify(std::string_view trimmed) {
    if (trimmed.empty()) return LineKind::Blank;
    if (trimmed.front() == '[') return LineKind::Header;
    if (trimmed.front() == '#') return LineKind::Comment;
    return LineKind::Other;
}

// Whether the trimmed line assigns `key`: the key's bytes, optional white
// space, then "=". The rest after "=" is stored in `value_text`.
bool is_key_line(std::string_view trimmed, std::string_view key, std::string_view* value_text = nullptr) {
    if (key.empty() || !trimmed.starts_with(key)) return false;
    const std::string_view rest = trim_leading(trimmed.substr(key.size()));
    if (rest.empty() || rest.front() != '=') return false;
    if (value_text != nullptr) *value_text = rest.substr(1);
    return true;
}

// A key line's text after its "=", up to the first "#", white space trimmed
// at both ends.
std::string_view value_up_to_comment(std::string_view rest) {
    return trim_white_space(rest.substr(0, rest.find('#')));
}

// White space trimmed at both ends, then every leading and trailing double
// quote removed.
std::string_view unquoted_value(std::string_view value_text) {
    std::string_view v = trim_trailing(trim_leading(value_text));
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    return v;
}

// The line end a line carries: CR LF, LF, or nothing on a last line without
// one. A rewritten line keeps it, so a file saved with CR LF stays so.
std::string_view line_end(std::string_view line) {
    if (line.ends_with("\r\n")) return "\r\n";
    if (line.ends_with('\n')) return "\n";
    return {};
}

// The line end of the file's first line that has one; LF for a text without.
// Lines added to the file end with it.
std::string_view file_line_end(std::string_view text) {
    const std::size_t feed = text.find('\n');
    return feed != std::string_view::npos && feed > 0 && text[feed - 1] == '\r' ? "\r\n" : "\n";
}

void append_rewritten(std::string& out, std::string_view line, std::string_view key, std::string_view value) {
    out.append(line.substr(0, leading_white_space(line)));
    out.append(key);
    out.append(" = ");
    out.append(value);
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) {
        out.append("   ");
        out.append(trim_trailing(line.substr(hash)));
    }
    out.append(line_end(line));
}

// Moves a byte-order mark from the start of `text` to `out`: the reader skips
// it, so the first line's key lies after it.
std::string_view copy_byte_order_mark(std::string_view text, std::string& out) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (!text.starts_with(kMark)) return text;
    out.append(kMark);
    return text.substr(kMark.size());
}

// The common scan: `inside` sees every line (header, comment and blank lines
// included) in order and says whether the line lies where the edit may write;
// `value_of` gets a key line's text after its "=" and gives the value to
// write, or nothing to leave the line as it stands.
template <class Region, class ValueOf>
EditResult rewrite_key_lines(std::string_view text, std::string_view key, Region inside, ValueOf value_of) {
    EditResult result;
    result.text.reserve(text.size() + 64);
    LineCursor cursor(copy_byte_order_mark(text, result.text));
    std::string_view line;
    while (cursor.next(line)) {
        const std::string_view trimmed = trim_leading(line);
        const LineKind kind = classify(trimmed);
        const bool in_region = inside(kind, trimmed);
        std::string_view rest;
        if (in_region && kind == LineKind::Other && is_key_line(trimmed, key, &rest)) {
            const std::optional<std::string> value = value_of(rest);
            if (value) {
                append_rewritten(result.text, line, key, *value);
                ++result.count;
                continue;
            }
        }
        result.text.append(line);
    }
    return result;
}

// The same scan writing one value on every key line it reaches.
template <class Region>
EditResult rewrite_lines(std::string_view text, std::string_view key, std::string_view value, Region inside) {
    return rewrite_key_lines(text, key, inside, [value](std::string_view) { return std::optional<std::string>(value); });
}

// Region of one `[[motion_models]]` entry by name: only lines after a name
// line that reads `entry_name` count.
EditResult rewrite_in_entry(std::string_view text, std::string_view key, std::string_view entry_name,
                            std::string_view value) {
    enum class State { NoEntry, EntryNotMatched, Matched };
    State state = State::NoEntry;
    return rewrite_lines(text, key, value, [&](LineKind kind, std::string_view trimmed) {
        if (kind == LineKind::Header) {
            state = trimmed.starts_with("[[motion_models]]") ? State::EntryNotMatched : State::NoEntry;
            return false;
        }
        if (kind != LineKind::Other || state == State::NoEntry) return state == State::Matched;
        std::string_view name_text;
        if (is_key_line(trimmed, "name", &name_text)) {
            state = unquoted_value(name_text) == entry_name ? State::Matched : State::EntryNotMatched;
            return false;  // the name line itself is never rewritten
        }
        return state == State::Matched;
    });
}

// The top-level `calibration` line says where the values came from. A value
// measured on the machine makes the file "T2" (probed); a file already at T2
// or T3 (historical regression, which outranks a probe) keeps its level.
std::string raise_to_probed(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    LineCursor cursor(copy_byte_order_mark(text, out));
    std::string_view line;
    bool top = true;
    while (cursor.next(line)) {
        const std::string_view trimmed = trim_leading(line);
        const LineKind kind = classify(trimmed);
        if (kind == LineKind::Header) top = false;
        std::string_view value_text;
        if (top && kind == LineKind::Other && is_key_line(trimmed, "calibration", &value_text)) {
            const std::string_view level = unquoted_value(value_text.substr(0, value_text.find('#')));
            if (level != "T2" && level != "T3") {
                append_rewritten(out, line, "calibration", "\"T2\"");
                continue;
            }
        }
        out.append(line);
    }
    return out;
}

}  // namespace

std::string format_machine_value(double value, unsigned decimals) {
    return format_fixed(value, static_cast<int>(std::min(decimals, 60u)));
}

EditResult set_section_key(std::string_view text, std::string_view key, double value, unsigned decimals,
                           std::optional<std::string_view> section) {
    const std::string value_text = format_machine_value(value, decimals);
    if (!section) {
        return rewrite_lines(text, key, value_text, [](LineKind, std::string_view) { return true; });
    }
    bool inside = false;
    const std::string_view header = *section;
    return rewrite_lines(text, key, value_text, [&](LineKind kind, std::string_view trimmed) {
        if (kind == LineKind::Header) inside = trimmed.starts_with(header);
        return inside;
    });
}

EditResult set_entry_key(std::string_view text, std::string_view key, std::string_view entry_name, double value) {
    return rewrite_in_entry(text, key, entry_name, format_machine_value(value, 6));
}

EditResult set_cascade(std::string_view text, std::string_view entry_name, std::uint8_t cascade) {
    return rewrite_in_entry(text, "cascade", entry_name, format_uint(cascade));
}

EditResult set_root_key(std::string_view text, std::string_view key, double value) {
    bool top = true;
    return rewrite_lines(text, key, format_machine_value(value, 6), [&](LineKind kind, std::string_view) {
        if (kind == LineKind::Header) top = false;
        return top;
    });
}

std::string scale_everywhere(std::string_view text, std::string_view key, double factor) {
    return rewrite_key_lines(
               text, key, [](LineKind, std::string_view) { return true; },
               [factor](std::string_view rest) -> std::optional<std::string> {
                   const std::optional<double> old = parse_decimal(value_up_to_comment(rest));
                   if (!old) return std::nullopt;
                   return format_machine_value(*old * factor, 6);
               })
        .text;
}

std::optional<std::string_view> key_line_value(std::string_view line, std::string_view key) {
    std::string_view rest;
    if (!is_key_line(trim_leading(line), key, &rest)) return std::nullopt;
    return value_up_to_comment(rest);
}

std::string append_measured(std::string_view text, std::span<const std::string> keys) {
    if (keys.empty()) return std::string(text);
    std::string out = raise_to_probed(text);

    std::vector<std::string_view> recorded;
    LineCursor cursor(text);
    std::string_view line;
    while (cursor.next(line)) {
        const std::string_view leading = trim_leading(strip_line_end(line));
        // Trailing white space is no part of "key": other lines are passed
        // over untrimmed.
        if (!leading.starts_with("key")) continue;
        const std::string_view trimmed = trim_trailing(leading);
        std::string_view value_text;
        if (!is_key_line(trimmed, "key", &value_text)) continue;
        const std::string_view key = unquoted_value(value_text);
        if (!key.empty()) recorded.push_back(key);
    }

    const std::string_view end = file_line_end(text);
    if (out.ends_with('\r')) {
        out.push_back('\n');  // a last line cut after its carriage return
    } else if (!out.ends_with('\n')) {
        out.append(end);
    }
    for (const std::string& key : keys) {
        if (std::find(recorded.begin(), recorded.end(), std::string_view(key)) != recorded.end()) continue;
        out.append(end);
        out.append("[[measured]]");
        out.append(end);
        out.append("key = \"");
        out.append(key);
        out.append("\"");
        out.append(end);
    }
    return out;
}

}  // namespace tarn
