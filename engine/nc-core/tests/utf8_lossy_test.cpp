// Lossy UTF-8 decoding: one U+FFFD per maximal subpart of an ill-formed
// sequence, as web browsers decode.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "tarn/core/unicode.hpp"

namespace tarn {
namespace {

constexpr std::string_view kR = "\xEF\xBF\xBD";  // U+FFFD

std::string r(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += kR;
    return out;
}

TEST(DecodeUtf8Lossy, Table) {
    struct Case {
        std::string_view name;
        std::string in;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "G1 X1\n", "G1 X1\n"},
        {"valid mixed", "\xE5\x88\x80 \xC3\xA9 \xF0\x9F\x98\x80", "\xE5\x88\x80 \xC3\xA9 \xF0\x9F\x98\x80"},
        {"bom kept", "\xEF\xBB\xBFG0", "\xEF\xBB\xBFG0"},
        {"cut 3-byte then ascii", "\xE2\x82" "A", r(1) + "A"},
        {"lone continuations", "a\x80\xBF" "b", "a" + r(2) + "b"},
        {"cut 4-byte at end", "x\xF0\x9F\x98", "x" + r(1)},
        {"lone lead at end", "x\xC3", "x" + r(1)},
        {"surrogate", "\xED\xA0\x80", r(3)},
        {"overlong 2-byte", "\xC0\xAF", r(2)},
        {"overlong 3-byte", "\xE0\x80\xAF", r(3)},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r(4)},
        {"F5 and FF", "\xF5\xFF", r(2)},
        {"lead then lead", "\xE2\xE2\x82\xAC", r(1) + "\xE2\x82\xAC"},
        {"cut 4-byte before ascii", "\xF0\x9F" "ab", r(1) + "ab"},
        {"ascii run past invalid", "abcdefghij\x80klmnopqrstu", "abcdefghij" + r(1) + "klmnopqrstu"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.expected) << c.name;
}

// Random bytes: the result is valid UTF-8, and decoding it again changes
// nothing.
TEST(DecodeUtf8Lossy, RandomBytesGiveValidText) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> len(0, 64);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20000; ++round) {
        std::string in(static_cast<std::size_t>(len(rng)), '\0');
        for (char& c : in) c = static_cast<char>(round % 3 == 0 ? 0x80 | (byte(rng) & 0x7F) : byte(rng));
        const std::string out = decode_utf8_lossy(in);
        for (std::size_t at = 0; at < out.size();) {
            const DecodedChar d = decode_utf8(out, at);
            ASSERT_TRUE(d.valid) << "round " << round;
            at += d.length;
        }
        ASSERT_EQ(decode_utf8_lossy(out), out);
    }
}

}  // namespace
}  // namespace tarn
