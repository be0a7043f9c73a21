/*
 * Builds the text pieces printed on the command line: filled patterns, padded columns, and raw
 * bytes made fit to show. Names and messages pass through one replacing loop, with control
 * characters kept or replaced as the caller asks, and the shell form builds on the stricter
 * result. Quoting has its own loop, which escapes what can be escaped and replaces invalid UTF-8.
 * The functions share no state, so they can be called in any order.
 */
#include "tarn/cli/format.hpp"

#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn::cli {

// Holes take the arguments from left to right. The search resumes after the hole in the pattern,
// so a "{}" inside an argument is copied as plain text. Surplus arguments are dropped and surplus
// holes stay: "{} {}" with just "a" gives "a {}".
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size() + 32);
    auto next = args.begin();
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t hole = pattern.find("{}", at);
        if (hole == std::string_view::npos || next == args.end()) {
            out.append(pattern.substr(at));
            break;
        }
        out.append(pattern.substr(at, hole - at));
        out.append(*next++);
        at = hole + 2;
    }
    return out;
}

std::string num(double value) { return format_shortest(value); }

std::string fixed(double value, int decimals) { return format_fixed(value, decimals); }

void append_pad_right(std::string& out, std::string_view text, std::size_t width) {
    out.append(text);
    const std::size_t chars = count_chars(text);
    // The sizes are unsigned, so the comparison must come first: a text wider than the column
    // would wrap the difference to a huge count. Such a text is kept whole and pushes the row
    // wider.
    if (chars < width) out.append(width - chars, ' ');
}

std::string pad_right(std::string_view text, std::size_t width) {
    std::string out;
    append_pad_right(out, text, width);
    return out;
}

std::string pad_left(std::string_view text, std::size_t width) {
    std::string out;
    const std::size_t chars = count_chars(text);
    if (chars < width) out.append(width - chars, ' ');
    out.append(text);
    return out;
}

namespace {

// Marks and embeddings that reorder the text around them: a name holding one
// could show a different file name, or turn the rest of the line around.
bool is_direction_control(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The text with every invalid UTF-8 sequence as U+FFFD, and with `controls`
// every C0 and C1 control character, DEL and direction control as well.
std::string replaced_text(std::string_view bytes, bool controls) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const DecodedChar c = decode_utf8(bytes, at);
        // Validity is tested first, so the value of a failed decode is never classified; the
        // branch below replaces that sequence whatever `controls` says.
        const bool control = controls && c.valid &&
                             (c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F) || is_direction_control(c.value));
        if (c.valid && !control) {
            out.append(bytes.substr(at, c.length));
        } else {
            append_utf8(out, 0xFFFD);
        }
        // A zero length still advances by one byte, or the loop would never end.
        at += c.length > 0 ? c.length : 1;
    }
    return out;
}

}  // namespace

std::string terminal_name(std::string_view bytes) { return replaced_text(bytes, true); }

std::string display_text(std::string_view bytes) { return replaced_text(bytes, false); }

namespace {

// ASCII the shell reads as part of a plain word wherever it stands.
bool is_plain_ascii(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c == '_' || c == '-' || c == '.' || c == '/' || c == ',' || c == ':' || c == '+' || c == '@' || c == '%';
}

// Characters beyond ASCII that look like a gap between words, or like
// nothing: a word holding one reads as something else than it is.
bool looks_blank(char32_t c) {
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000 || is_non_printable(c);
}

bool is_plain_word(std::string_view text) {
    // An empty word must be quoted, since without quotes the shell would see no argument at all.
    if (text.empty()) return false;
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (!is_plain_ascii(byte)) return false;
            ++at;
            continue;
        }
        const DecodedChar c = decode_utf8(text, at);
        if (!c.valid || looks_blank(c.value)) return false;
        at += c.length > 0 ? c.length : 1;
    }
    return true;
}

}  // namespace

std::string shell_word(std::string_view path) {
    std::string shown = terminal_name(path);
    // A leading dash would be read as an option. This comes before the plain-word test because a
    // dash counts as plain: "-x" becomes "./-x" and is returned without quotes.
    if (!shown.empty() && shown.front() == '-') shown.insert(0, "./");
    if (is_plain_word(shown)) return shown;
    std::string out = "'";
    for (const char c : shown) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added, and a new one opened: it's becomes 'it'\''s'.
            out.append("'\\''");
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

bool is_non_printable(char32_t c) {
    // These four are not reported here; append_quoted writes their short escapes in its ASCII
    // branch.
    if (c == U'\t' || c == U'\r' || c == U'\n' || c == 0) return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    return c == 0x00AD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            // ASCII fast path.
            switch (byte) {
                case '\\': out.append("\\\\"); break;
                case '"': out.append("\\\""); break;
                case '\t': out.append("\\t"); break;
                case '\r': out.append("\\r"); break;
                case '\n': out.append("\\n"); break;
                case 0: out.append("\\0"); break;
                default:
                    if (byte < 0x20 || byte == 0x7F) {
                        out.append("\\u{");
                        if (byte >= 0x10) out.push_back(kHex[byte >> 4]);
                        out.push_back(kHex[byte & 0xF]);
                        out.push_back('}');
                    } else {
                        out.push_back(static_cast<char>(byte));
                    }
            }
            ++at;
            continue;
        }
        const DecodedChar c = decode_utf8(text, at);
        if (!c.valid) {
            append_utf8(out, 0xFFFD);
        } else if (is_non_printable(c.value)) {
            out.append("\\u{");
            std::string digits;
            // Digits come out lowest first, so each goes in front: 0x200B yields b, 0, 0, 2 and
            // reads "200b". The value is never zero here, so there is at least one digit.
            for (char32_t v = c.value; v != 0; v >>= 4) digits.insert(digits.begin(), kHex[v & 0xF]);
            out.append(digits);
            out.push_back('}');
        } else {
            out.append(text.substr(at, c.length));
        }
        at += c.length > 0 ? c.length : 1;
    }
    out.push_back('"');
}

std::string quote_text(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

}  // namespace tarn::cli
