// Text helpers that several components carried a copy of. The copies below
// are the ones they had, side by side, answering a table of inputs and a
// random sweep alike.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/lang.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn {
namespace {

// ---- Copies as they stood -------------------------------------------------------

// UTF-8 validity: the desktop's program intake.
bool well_formed_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) != 0) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;  // range of the second byte
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (n - i < length || p[i + 1] < low || p[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// UTF-8 validity: the console's machine-file reader.
bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const DecodedChar c = decode_utf8(bytes, at);
        if (!c.valid) return false;
        at += c.length;
    }
    return true;
}

// UTF-8 validity: the interpreter's named calls.
bool interp_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar c = decode_utf8(text, at);
        if (!c.valid || c.length == 0) return false;
        at += c.length;
    }
    return true;
}

// UTF-8 validity: the expander's call records.
bool expander_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar ch = decode_utf8(text, at);
        if (!ch.valid || ch.length == 0) return false;
        at += ch.length;
    }
    return true;
}

// The repair rule of the desktop's request paths.
std::string utf8_or_replacement(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    while (i < bytes.size()) {
        const unsigned char b = byte(i);
        std::size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t got = 0;
        while (got < need && j < bytes.size()) {
            const unsigned char c = byte(j);
            const unsigned char min = got == 0 ? lo : 0x80;
            const unsigned char max = got == 0 ? hi : 0xBF;
            if (c < min || c > max) break;
            ++got;
            ++j;
        }
        if (got == need) out.append(bytes.substr(i, j - i));
        else out.append("\xEF\xBF\xBD");
        i = j;
    }
    return out;
}

// The report's placeholder filler.
std::string fill_placeholders(std::string_view text, std::span<const MessageArg> pairs) {
    std::string current(text);
    std::string next;
    std::string placeholder;
    for (const MessageArg& pair : pairs) {
        placeholder.assign("{");
        placeholder += pair.name;
        placeholder += '}';
        std::size_t found = current.find(placeholder);
        if (found == std::string::npos) continue;
        next.clear();
        std::size_t from = 0;
        while (found != std::string::npos) {
            next.append(current, from, found - from);
            next += pair.value;
            from = found + placeholder.size();
            found = current.find(placeholder, from);
        }
        next.append(current, from, std::string::npos);
        current.swap(next);
    }
    return current;
}

// Upper case: the machine-file reader (whole text), the parser and the
// expander (one byte).
std::string config_ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}
constexpr char parser_ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char expander_ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Digits: the lexer, the expander's scanner, DPRNT.
constexpr bool lexer_is_digit(unsigned c) { return c >= '0' && c <= '9'; }
bool scan_is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool dprnt_is_digit(char c) { return c >= '0' && c <= '9'; }

// Joiners: template ids ("first" flag), the batch table (index), the
// controller names, family names and size-class ids (output still empty).
struct Entry {
    std::string id;
};
std::string joined_ids(auto const& list) {
    std::string out;
    bool first = true;
    for (const auto& entry : list) {
        if (!first) out += "、";
        out += entry.id;
        first = false;
    }
    return out;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out.append(separator);
        out.append(pieces[i]);
    }
    return out;
}

std::string controller_joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text.append("、");
        text.append(names[i]);
    }
    return text;
}

std::string names_joined_while_empty(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        if (!joined.empty()) joined += "、";
        joined += name;
    }
    return joined;
}

// ---- Inputs ------------------------------------------------------------------------

const std::vector<std::string> kUtf8Cases = {
    "", "abc", "a 直線 \xF0\x9F\x98\x80", "\xC0\xAF", "\xC1\xBF", "\xC2\x80", "\xDF\xBF", "\xE0\x80\x80",
    "\xE0\xA0\x80", "\xED\x9F\xBF", "\xED\xA0\x80", "\xEF\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF0\x90\x80\x80",
    "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\x80", "\xE2\x82", "\xE2\x82\x41",
    "12345678\xE2\x82\xAC", "12345678\xE2", "\xF0\x9F\x98", "A\xF0\x9F\x98\x80\xF0\x9F", "\xEF\xBB\xBF" "bom",
};

// Short strings over bytes where UTF-8 decisions are made.
std::vector<std::string> random_byte_strings() {
    static constexpr unsigned char kBytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                               0xC1, 0xC2, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(54);
    std::uniform_int_distribution<std::size_t> length(0, 12);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kBytes) - 1);
    std::vector<std::string> out;
    for (int n = 0; n < 20000; ++n) {
        std::string s(length(random), '\0');
        for (char& c : s) c = static_cast<char>(kBytes[pick(random)]);
        out.push_back(std::move(s));
    }
    return out;
}

TEST(TextCopies, Utf8ValidityChecksAgree) {
    std::vector<std::string> inputs = kUtf8Cases;
    for (std::string& s : random_byte_strings()) inputs.push_back(std::move(s));
    for (const std::string& s : inputs) {
        SCOPED_TRACE(testing::PrintToString(s));
        const bool reference = well_formed_utf8(s);
        EXPECT_EQ(is_valid_utf8(s), reference);
        EXPECT_EQ(interp_valid_utf8(s), reference);
        EXPECT_EQ(expander_valid_utf8(s), reference);
        // Well-formed exactly when the repair changes nothing.
        EXPECT_EQ(decode_utf8_lossy(s) == s, reference);
    }
}

TEST(TextCopies, RepairRulesAgree) {
    std::vector<std::string> inputs = kUtf8Cases;
    for (std::string& s : random_byte_strings()) inputs.push_back(std::move(s));
    for (const std::string& s : inputs) {
        SCOPED_TRACE(testing::PrintToString(s));
        EXPECT_EQ(utf8_or_replacement(s), decode_utf8_lossy(s));
    }
}

TEST(TextCopies, PlaceholderFillersAgree) {
    struct Case {
        std::string_view text;
        std::vector<MessageArg> args;
    };
    const Case cases[] = {
        {"", {}},
        {"no holes", {{"n", "1"}}},
        {"{n}+{n}={m}", {{"n", "1"}}},
        {"{a}{b}", {{"a", "{b}"}, {"b", "x"}}},
        {"{a}{b}", {{"b", "{a}"}, {"a", "x"}}},
        {"{{n}}", {{"n", "2"}}},
        {"{n", {{"n", "2"}}},
        {"{n}", {{"n", "<{n}>"}}},
        {"{}", {{"", "empty name"}}},
        {"每次 {each} 秒，合計 {total}", {{"each", "4.0"}, {"total", "8.0"}, {"unused", "?"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const LocalizedText text{c.text, c.text, c.text};
        EXPECT_EQ(render_message(Lang::En, text, c.args), fill_placeholders(c.text, c.args));
    }
}

TEST(TextCopies, UpperCaseCopiesAgree) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
    const std::string upper = config_ascii_upper(every_byte);
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(parser_ascii_upper(c), upper[b]) << b;
        EXPECT_EQ(expander_ascii_upper(c), upper[b]) << b;
    }
}

TEST(TextCopies, DigitChecksAgree) {
    for (int b = 0; b < 256; ++b) {
        const bool reference = lexer_is_digit(static_cast<unsigned char>(b));
        EXPECT_EQ(scan_is_digit(static_cast<unsigned char>(b)), reference) << b;
        EXPECT_EQ(dprnt_is_digit(static_cast<char>(b)), reference) << b;
    }
}

TEST(TextCopies, JoinersAgreeOnPiecesThatAreNeverEmpty) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"fanuc"}, {"fanuc", "siemens", "heidenhain"}, {"compact", "general", "large"}, {"a", "直線"}};
    for (const std::vector<std::string>& pieces : cases) {
        std::vector<Entry> entries;
        for (const std::string& p : pieces) entries.push_back(Entry{p});
        const std::string reference = joined(pieces, "、");
        EXPECT_EQ(joined_ids(entries), reference);
        EXPECT_EQ(controller_joined(pieces), reference);
        EXPECT_EQ(names_joined_while_empty(pieces), reference);
    }
    // Where a piece may be empty, the copy that waits for output differs:
    // it gives no separator after leading empty pieces.
    const std::vector<std::string> leading_empty = {"", "b"};
    EXPECT_EQ(joined(leading_empty, "、"), "、b");
    EXPECT_EQ(controller_joined(leading_empty), "、b");
    EXPECT_EQ(names_joined_while_empty(leading_empty), "b");
}

}  // namespace
}  // namespace tarn
