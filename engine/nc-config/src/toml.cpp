/*
 * Reads a restricted form of TOML line by line into an ordered tree of tables, stopping at the
 * first error with its line number. `parse_toml` cuts the text into lines and hands them in order
 * to a `Reader`, which strips the comment and treats the rest as a table header or a key line. A
 * header changes where the following key lines go, so the reader's state is meaningful only if
 * lines arrive in file order. Duplicates are found through hash indexes kept beside the tables,
 * and both must be updated together. Dotted names, arrays as values, inline tables and literal
 * strings are refused with errors of their own.
 */
#include "tarn/config/toml.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "config_text.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn {

std::vector<MessagePart> TomlError::display_parts() const {
    // The line number is put in front only here; the stored `message` does not contain it.
    return {MessagePart{config_text::kLine, {{"line", format_uint(line)}}}, part};
}

std::string TomlError::display(Lang lang) const { return render_parts(lang, display_parts()); }

std::size_t TomlTable::size() const { return entries.size(); }
bool TomlTable::empty() const { return entries.empty(); }

// Scans in insertion order and returns null for a missing key. The pointer refers into `entries`,
// so adding an entry may invalidate it.
const TomlValue* TomlTable::find(std::string_view key) const {
    for (const TomlEntry& entry : entries) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

TomlValue* TomlTable::find(std::string_view key) {
    for (TomlEntry& entry : entries) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

namespace {

namespace tx = config_text;

// An error of `line`: the text with its arguments, the Chinese rendering kept
// as the message.
TomlError error_at(std::uint32_t line, const LocalizedText& text, config_detail::TextArgs args = {}) {
    MessagePart part = config_detail::message_part(text, args);
    // Must run before the return statement, which moves `part` away.
    std::string message = render_parts(Lang::ZhHant, std::span<const MessagePart>(&part, 1));
    return TomlError{line, std::move(message), std::move(part)};
}

TomlError duplicate_key(std::uint32_t line, std::string_view key) {
    return error_at(line, tx::kDuplicateKey, {{"key", key}});
}

// Appends an entry whose key is known to be new, with its line.
void append_entry(TomlTable& table, std::string key, TomlValue value, std::uint32_t line) {
    // `entries` and `lines` grow together, so the same index gives an entry and the line it came
    // from. Adding to one alone would shift the line numbers of later entries.
    table.entries.push_back(TomlEntry{std::move(key), std::move(value)});
    table.lines.push_back(line);
}

bool is_bare_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// True for an empty text, so callers test for an empty name or key first.
bool all_bare(std::string_view text) {
    for (char c : text) {
        if (!is_bare_byte(c)) return false;
    }
    return true;
}


// Cuts a trailing comment. Returns nothing when a string is left open.
std::optional<std::string_view> strip_comment(std::string_view line) {
    // Tracks only double quotes, so a `#` between them is kept: `a = "x#1" # note` is cut to `a =
    // "x#1" `.
    bool in_string = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            in_string = !in_string;
        } else if (c == '\\' && in_string) {
            // Without this skip, the `\"` in `"a\"#b"` would seem to close the string and the rest
            // would be cut as a comment.
            ++i;  // the escaped byte cannot end the string
        } else if (c == '#' && !in_string) {
            return line.substr(0, i);
        }
    }
    if (in_string) return std::nullopt;
    return line;
}

// Reads a basic string; `text` starts with its opening quote and is trimmed.
TomlResult<std::string> lex_basic_string(std::string_view text, std::uint32_t line) {
    if (text.size() == 1) return error_at(line, tx::kUnterminatedString);
    std::string out;
    std::size_t i = 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            // Guards the read of the byte after the backslash.
            if (i + 1 >= text.size()) return error_at(line, tx::kEscapeAtEnd);
            const char e = text[i + 1];
            switch (e) {
                case '\\': out += '\\'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case '"': out += '"'; break;
                case '0': out += '\0'; break;
                default: {
                    // Decodes the whole character after the backslash, so that the message shows
                    // it complete and not just the first byte of a longer UTF-8 sequence.
                    const DecodedChar ch = decode_utf8(text, i + 1);
                    return error_at(line, tx::kUnknownEscape, {{"escape", text.substr(i + 1, ch.length)}});
                }
            }
            i += 2;
        } else if (c == '"') {
            // Only white space may follow the closing quote; a trailing comment has already been
            // removed by `strip_comment`.
            const std::string_view rest = trim_white_space(text.substr(i + 1));
            if (!rest.empty()) return error_at(line, tx::kAfterString, {{"rest", rest}});
            return out;
        } else {
            // Bytes are copied one at a time, which leaves multi-byte UTF-8 characters intact.
            out += c;
            ++i;
        }
    }
    return error_at(line, tx::kUnterminatedString);
}

// Optional sign, then at least one digit, within the signed 64-bit range.
std::optional<std::int64_t> read_integer(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Covers both an empty text and a sign with no digits after it.
    if (i == text.size()) return std::nullopt;
    // The negative range reaches one further than the positive: 2^63 against 2^63 - 1.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the product cannot overflow. With the positive limit
        // 9223372036854775807 and a magnitude of 922337203685477580, a next digit 7 passes, but 8
        // lowers the quotient to 922337203685477579 and is refused.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // -2^63 has no positive counterpart; negate in unsigned arithmetic.
        return static_cast<std::int64_t>(~magnitude + 1);
    }
    return static_cast<std::int64_t>(magnitude);
}

// Looks up tables by key in O(1) while the file is read; the tables
// themselves keep the order and the lines.
class KeyIndex {
public:
    bool contains(std::string_view key) const { return keys_.count(std::string(key)) != 0; }
    void add(std::string_view key) { keys_.emplace(key); }
    void clear() { keys_.clear(); }

private:
    std::unordered_set<std::string> keys_;
};

// `None` holds until the first header. No line leads back to it, so root keys have to stand before
// the first table.
enum class TableKind : std::uint8_t { None, Plain, Array };

// Holds what must be remembered from one line to the next. After an error the reader is abandoned,
// so a half-finished step needs no undoing.
struct Reader {
    TomlTable root;
    // Root key -> position in root.entries.
    std::unordered_map<std::string, std::size_t> root_index;
    // Keys of the table that key lines currently go to (root or a section).
    KeyIndex current_keys;
    TableKind section = TableKind::None;
    std::string section_name;
    // A position and not a pointer, because adding to `root.entries` may move its elements.
    std::size_t section_entry = 0;  // position of the section in root.entries

    TomlResult<Unit> add_root_entry(std::string key, TomlValue value, std::uint32_t line) {
        if (root_index.count(key) != 0) return duplicate_key(line, key);
        // The index is stored before the append, while the entry count still equals the new
        // entry's position and `key` has not yet been moved from.
        root_index.emplace(key, root.entries.size());
        append_entry(root, std::move(key), std::move(value), line);
        return Unit{};
    }

    TomlResult<Unit> read_section_header(std::string_view text, std::uint32_t line) {
        auto name = lex_section_header(text.substr(1), "]", line);
        if (!name) return std::move(name).error();
        std::string key = std::move(name).value();
        // Tables share the root's index with plain keys, so a second `[name]`, or one that repeats
        // a root key or an array name, is a duplicate. `key` is copied because the section name
        // needs it afterwards.
        auto added = add_root_entry(key, TomlValue{TomlTable{}}, line);
        if (!added) return added;
        section = TableKind::Plain;
        section_entry = root.entries.size() - 1;
        section_name = std::move(key);
        // Keys need to be unique only within one table, so each header starts with an empty set.
        current_keys.clear();
        return Unit{};
    }

    TomlResult<Unit> read_array_header(std::string_view text, std::uint32_t line) {
        auto name = lex_section_header(text.substr(2), "]]", line);
        if (!name) return std::move(name).error();
        std::string key = std::move(name).value();
        const auto found = root_index.find(key);
        if (found != root_index.end()) {
            // Null when the name already belongs to a plain table or a scalar, which cannot be
            // extended into an array.
            std::vector<TomlTable>* tables = root.entries[found->second].value.as_table_array();
            if (tables == nullptr) {
                return error_at(line, tx::kTableThenArray, {{"name", key}});
            }
            tables->emplace_back();
            // A later `[[name]]` may come after other sections; this points back to the existing
            // array, whose last table is now the new one.
            section_entry = found->second;
        } else {
            // The first `[[name]]` creates the array with one empty table, ready for the key lines
            // that follow.
            std::vector<TomlTable> tables(1);
            auto added = add_root_entry(key, TomlValue{std::move(tables)}, line);
            if (!added) return added;
            section_entry = root.entries.size() - 1;
        }
        section = TableKind::Array;
        section_name = std::move(key);
        current_keys.clear();
        return Unit{};
    }

    TomlResult<Unit> read_key_line(std::string_view text, std::uint32_t line) {
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            return error_at(line, tx::kUnreadableLine, {{"text", text}});
        }
        const std::string_view key = trim_white_space(text.substr(0, equals));
        if (key.empty()) return error_at(line, tx::kNoKey);
        // Tested before the general character check, which would also refuse the dot but with a
        // less specific message.
        if (key.find('.') != std::string_view::npos) {
            return error_at(line, tx::kDottedKey, {{"key", key}});
        }
        if (!all_bare(key)) {
            return error_at(line, tx::kBadKeyChars, {{"key", key}});
        }
        const std::string_view value_text = trim_white_space(text.substr(equals + 1));
        if (value_text.empty()) return error_at(line, tx::kNoValue);

        // The value is read before the key is checked for repetition, so a repeated key with a bad
        // value reports the value.
        auto scalar = read_scalar(value_text, line);
        if (!scalar) return std::move(scalar).error();
        return add_key(key, std::move(scalar).value(), line);
    }

    // The value of a key line, `value_text` trimmed and not empty.
    static TomlResult<TomlScalar> read_scalar(std::string_view value_text, std::uint32_t line) {
        TomlScalar scalar;
        // The first byte decides the form. This is in range because the caller has refused empty
        // values.
        switch (value_text.front()) {
            case '"': {
                auto str = lex_basic_string(value_text, line);
                if (!str) return std::move(str).error();
                scalar.value = std::move(str).value();
                break;
            }
            case '\'':
                return error_at(line, tx::kLiteralString);
            case '[':
                return error_at(line, tx::kArrayValue);
            case '{':
                return error_at(line, tx::kInlineTable);
            default:
                // Only these exact lower-case words are booleans; other spellings go on to be read
                // as numbers.
                if (value_text == "true" || value_text == "false") {
                    scalar.value = value_text == "true";
                } else {
                    auto number = lex_value(value_text, line);
                    if (!number) return std::move(number).error();
                    scalar = std::move(number).value();
                }
                break;
        }
        return scalar;
    }

    // Puts a key and its value in the table that key lines go to.
    TomlResult<Unit> add_key(std::string_view key, TomlScalar scalar, std::uint32_t line) {
        // Root keys are checked for duplicates through `root_index`, not through `current_keys`.
        if (section == TableKind::None) {
            return add_root_entry(std::string(key), TomlValue{std::move(scalar)}, line);
        }
        TomlTable* target = nullptr;
        if (section_entry < root.entries.size()) {
            TomlValue& holder = root.entries[section_entry].value;
            if (section == TableKind::Plain) {
                target = holder.as_table();
            } else if (std::vector<TomlTable>* tables = holder.as_table_array(); tables != nullptr && !tables->empty()) {
                // Key lines belong to the most recent `[[...]]` entry, which is the last table.
                target = &tables->back();
            }
        }
        if (target == nullptr) {
            return error_at(line, tx::kNoParentSection, {{"name", key}, {"parent", section_name}});
        }
        // The set and the target table are updated together below; a key missing from the set
        // could be entered twice.
        if (current_keys.contains(key)) return duplicate_key(line, key);
        current_keys.add(key);
        append_entry(*target, std::string(key), TomlValue{std::move(scalar)}, line);
        return Unit{};
    }

    // One line of the file: a key line, a table header or nothing.
    TomlResult<Unit> read_line(std::string_view raw, std::uint32_t line) {
        // Comments go first, so the header and value readers need not know about them. A string
        // left open is reported here for header lines too.
        const std::optional<std::string_view> code = strip_comment(raw);
        if (!code) return error_at(line, tx::kUnterminatedString);
        const std::string_view text = trim_white_space(*code);
        if (text.empty()) return Unit{};
        // Must come before the single-bracket test, which would match `[[` as well.
        if (text.size() > 1 && text[0] == '[' && text[1] == '[') return read_array_header(text, line);
        if (text[0] == '[') return read_section_header(text, line);
        return read_key_line(text, line);
    }
};

}  // namespace

// `rest` is the header without its opening brackets. With `]]` as closing, ` axes ]]` gives
// `axes`. For `[a]]` only one bracket is taken off, and the name `a]` then fails the character
// check.
TomlResult<std::string> lex_section_header(std::string_view rest, std::string_view closing, std::uint32_t line) {
    std::string_view text = trim_white_space(rest);
    // The length test must precede the `substr`, whose start would otherwise wrap around to a huge
    // offset.
    if (text.empty() || text.size() < closing.size() || text.substr(text.size() - closing.size()) != closing) {
        return error_at(line, tx::kUnclosedHeader, {{"closing", closing}});
    }
    const std::string_view name = trim_white_space(text.substr(0, text.size() - closing.size()));
    if (name.empty()) return error_at(line, tx::kEmptySection);
    if (name.find('.') != std::string_view::npos) {
        return error_at(line, tx::kNestedSection, {{"name", name}});
    }
    if (!all_bare(name)) {
        return error_at(line, tx::kBadSectionChars, {{"name", name}});
    }
    return std::string(name);
}

// Underscores are dropped before reading, so `1_000` becomes 1000, while error messages quote the
// text as written. A point, an exponent letter, `inf` or `nan` selects a float: `1e3` is a double
// and `1000` an integer.
TomlResult<TomlScalar> lex_value(std::string_view text, std::uint32_t line) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (c != '_') digits += c;
    }
    if (digits.empty()) return error_at(line, tx::kUnreadableValue, {{"text", text}});
    const std::string_view body = digits;
    const bool looks_float = body.find_first_of(".eE") != std::string_view::npos ||
                             body.find("inf") != std::string_view::npos || body.find("nan") != std::string_view::npos;
    if (looks_float) {
        const std::optional<double> value = parse_decimal_or_special(body);
        if (!value) return error_at(line, tx::kUnreadableNumber, {{"text", text}});
        return TomlScalar{*value};
    }
    const std::optional<std::int64_t> value = read_integer(body);
    if (!value) return error_at(line, tx::kUnreadableValueHint, {{"text", text}});
    return TomlScalar{*value};
}

// On a duplicate the table is left unchanged.
TomlResult<Unit> insert_entry(TomlTable& table, std::string key, TomlValue value, std::uint32_t line) {
    if (table.find(key) != nullptr) return duplicate_key(line, key);
    append_entry(table, std::move(key), std::move(value), line);
    return Unit{};
}

TomlResult<TomlTable> parse_toml(std::string_view text) {
    // Duplicate keys are found through hash indexes rather than the linear
    // insert_entry, so a file of many keys stays linear; the results are the
    // same.
    Reader reader;
    std::uint32_t line = 0;
    // A leading byte-order mark (some editors write one) is no part of line 1.
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < text.size()) {
        const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
        // The last line may lack a line feed; it then extends to the end of the text.
        const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
        std::string_view raw = text.substr(at, end - at);
        if (found != nullptr && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        // Stops at the largest number instead of wrapping round to 0.
        if (line != std::numeric_limits<std::uint32_t>::max()) ++line;
        auto status = reader.read_line(raw, line);
        // The first failing line ends the parse, and what was read until then is discarded.
        if (!status) return std::move(status).error();
        at = found ? end + 1 : text.size();
    }
    // An empty text reaches this point directly and gives an empty table, not an error.
    return std::move(reader.root);
}

}  // namespace tarn
