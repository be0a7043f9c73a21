// The text helpers every component uses instead of a copy of its own: UTF-8
// validity and repair, placeholder filling, ASCII upper case, joining.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/lang.hpp"
#include "tarn/core/text.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn {
namespace {

// The rule the interpreter's and the expander's name checks still spell out:
// every scalar value decodes.
bool every_char_decodes(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar c = decode_utf8(text, at);
        if (!c.valid || c.length == 0) return false;
        at += c.length;
    }
    return true;
}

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

TEST(IsValidUtf8, Table) {
    struct Case {
        std::string in;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"abc", true},
        {"a 直線 \xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},          // overlong
        {"\xC1\xBF", false},          // overlong
        {"\xC2\x80", true},
        {"\xDF\xBF", true},
        {"\xE0\x80\x80", false},      // overlong
        {"\xE0\xA0\x80", true},
        {"\xED\x9F\xBF", true},
        {"\xED\xA0\x80", false},      // surrogate
        {"\xEF\xBF\xBF", true},
        {"\xF0\x8F\xBF\xBF", false},  // overlong
        {"\xF0\x90\x80\x80", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\x80", false},              // lone continuation byte
        {"\xE2\x82", false},          // cut off by the end
        {"\xE2\x82\x41", false},
        {"12345678\xE2\x82\xAC", true},
        {"12345678\xE2", false},      // after a whole word of ASCII
        {"A\xF0\x9F\x98\x80\xF0\x9F", false},
        {"\xEF\xBB\xBF" "bom", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(is_valid_utf8(c.in), c.valid);
        EXPECT_EQ(every_char_decodes(c.in), c.valid);
    }
}

TEST(IsValidUtf8, AgreesWithTheRepairAndTheDecoderOnRandomBytes) {
    for (const std::string& s : random_byte_strings()) {
        SCOPED_TRACE(testing::PrintToString(s));
        const bool valid = is_valid_utf8(s);
        // Well-formed exactly when the repair changes nothing.
        EXPECT_EQ(decode_utf8_lossy(s) == s, valid);
        EXPECT_EQ(every_char_decodes(s), valid);
    }
}

TEST(FillPlaceholders, Table) {
    struct Case {
        std::string_view text;
        std::vector<MessageArg> args;
        std::string filled;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"no holes", {{"n", "1"}}, "no holes"},
        {"{n}+{n}={m}", {{"n", "1"}}, "1+1={m}"},
        {"{a}{b}", {{"a", "{b}"}, {"b", "x"}}, "xx"},
        {"{a}{b}", {{"b", "{a}"}, {"a", "x"}}, "xx"},
        {"{{n}}", {{"n", "2"}}, "{2}"},
        {"{n", {{"n", "2"}}, "{n"},
        {"{n}", {{"n", "<{n}>"}}, "<{n}>"},
        {"{}", {{"", "empty name"}}, "empty name"},
        {"每次 {each} 秒，合計 {total}", {{"each", "4.0"}, {"total", "8.0"}, {"unused", "?"}}, "每次 4.0 秒，合計 8.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fill_placeholders(c.text, c.args), c.filled);
        // A message fills its picked text the same way.
        const LocalizedText text{"", c.text, ""};
        EXPECT_EQ(render_message(Lang::En, text, c.args), c.filled);
    }
}

TEST(AsciiUpper, OnlyAsciiLettersChange) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
    const std::string upper = ascii_upper(every_byte);
    ASSERT_EQ(upper.size(), every_byte.size());
    for (int b = 0; b < 256; ++b) {
        const char expected = b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : static_cast<char>(b);
        EXPECT_EQ(upper[b], expected) << b;
    }
    EXPECT_EQ(ascii_upper("g01 x直線"), "G01 X直線");
}

TEST(AsciiUpper, OneByteAsTheTextDoes) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(std::string(1, ascii_upper(c)), ascii_upper(std::string_view(&c, 1))) << b;
    }
}

TEST(AsciiIequals, Table) {
    struct Case {
        std::string_view text;
        std::string_view upper;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"goto", "GOTO", true},
        {"GoToF", "GOTOF", true},
        {"GOTO", "GOTOF", false},
        {"gotof", "GOTO", false},
        {"g0t0", "GOTO", false},
        {"直線", "直線", true},
        // The upper-case side is taken as written: lower case there never matches a letter.
        {"goto", "goto", false},
        {"1_x", "1_X", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ascii_iequals(c.text, c.upper), c.equal);
    }
}

TEST(IsAsciiDigit, OnlyTheTenDigits) {
    for (unsigned c = 0; c < 0x400; ++c) EXPECT_EQ(is_ascii_digit(c), c >= '0' && c <= '9') << c;
    // A byte taken as a (signed) char is never a digit above 0x7F.
    for (int b = 0x80; b < 0x100; ++b) EXPECT_FALSE(is_ascii_digit(static_cast<char>(b))) << b;
    // A character code above a byte is not a digit even where its low byte is one.
    EXPECT_FALSE(is_ascii_digit(0x130u));
    EXPECT_FALSE(is_ascii_digit(0xFF10u));  // full-width zero
}

TEST(Joined, Table) {
    struct Case {
        std::vector<std::string> pieces;
        std::string joined;
    };
    const Case cases[] = {
        {{}, ""},
        {{"fanuc"}, "fanuc"},
        {{"fanuc", "siemens", "heidenhain"}, "fanuc、siemens、heidenhain"},
        {{"a", "直線"}, "a、直線"},
        // An empty piece keeps its separators.
        {{"", "b"}, "、b"},
        {{"a", "", ""}, "a、、"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        EXPECT_EQ(joined(c.pieces, "、"), c.joined);
        std::vector<std::string_view> views(c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(joined(views, "、"), c.joined);
        struct Entry {
            std::string_view id;
        };
        std::vector<Entry> entries;
        for (const std::string& p : c.pieces) entries.push_back(Entry{p});
        EXPECT_EQ(joined(entries, "、", [](const Entry& e) { return e.id; }), c.joined);
        std::string out = "ids: ";
        append_joined(out, c.pieces, "、", [](const std::string& p) { return p; });
        EXPECT_EQ(out, "ids: " + c.joined);
    }
    constexpr std::array<std::string_view, 3> kNames = {"x", "y", "z"};
    EXPECT_EQ(joined(kNames, ", "), "x, y, z");
}

}  // namespace
// Carriage returns end lines only where they are the text's line ends.
TEST(MendCrLineEnds, Table) {
    struct Case {
        const char* name;
        std::string text;
        std::string mended;
    };
    const std::vector<Case> cases = {
        {"LF", "G1 X1\nG1 X2\nM30\n", "G1 X1\nG1 X2\nM30\n"},
        {"CR LF", "G1 X1\r\nG1 X2\r\nM30\r\n", "G1 X1\r\nG1 X2\r\nM30\r\n"},
        {"CR", "G1 X1\rG1 X2\rM30\r", "G1 X1\nG1 X2\nM30\n"},
        {"CR without a last one", "G1 X1\rM30", "G1 X1\nM30"},
        {"CR CR LF", "G1 X1\r\r\nG1 X2\r\r\nM30\r\r\n", "G1 X1\r\r\nG1 X2\r\r\nM30\r\r\n"},
        {"CR with a final LF", "G1 X1\rG1 X2\rM30\n", "G1 X1\nG1 X2\nM30\n"},
        {"as many CR as LF", "G1 X1\rG1 X2\nM30", "G1 X1\rG1 X2\nM30"},
        {"CR LF pairs kept beside lone CRs", "A\rB\rC\r\nD", "A\nB\nC\r\nD"},
        {"a lone CR at the very end", "\r", "\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        const bool expected = c.text != c.mended;
        EXPECT_EQ(has_cr_line_ends(text), expected) << c.name;
        EXPECT_EQ(mend_cr_line_ends(text), expected) << c.name;
        EXPECT_EQ(text, c.mended) << c.name;
        EXPECT_EQ(text.size(), c.text.size()) << c.name;
    }
}

// A carriage return that is not a line end is a blank: the lines where it
// joined text on both sides into one line.
TEST(CrInsideLines, Table) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint32_t> lines;
        std::uint64_t count;
    };
    const std::vector<Case> cases = {
        {"as many CR as LF", "G1 X1\rG1 X2\nM30", {1}, 1},
        {"two of each, on lines 2 and 3", "G0 X0\nG1 X1\rG1 X2\nG1 X3\rM30\n", {2, 3}, 2},
        {"two CRs on one line count once", "A\rB\rC\nD\nE\nF\n", {1}, 1},
        {"blanks after a CR join nothing", "G1 X1\r \t\nM30\n", {}, 0},
        {"CR CR LF", "G1 X1\r\r\nM30\r\n", {}, 0},
        {"CR LF", "G1 X1\r\nM30\r\n", {}, 0},
        {"a CR at the very end", "G1 X1\nM30\r", {}, 0},
        {"mended: CR line ends", "G1 X1\rG1 X2\rM30\r", {}, 0},
        {"no CR", "G1 X1\nM30\n", {}, 0},
        {"empty", "", {}, 0},
    };
    for (const Case& c : cases) {
        const CrInsideLines found = cr_inside_lines(c.text, 5);
        EXPECT_EQ(found.lines, c.lines) << c.name;
        EXPECT_EQ(found.count, c.count) << c.name;
    }
    // Only the first `keep` lines are listed; all are counted.
    std::string many;
    for (int i = 0; i < 30; ++i) many += "A\rB\nC\n";
    const CrInsideLines found = cr_inside_lines(many, 3);
    EXPECT_EQ(found.lines, (std::vector<std::uint32_t>{1, 3, 5}));
    EXPECT_EQ(found.count, 30u);
}

}  // namespace tarn
