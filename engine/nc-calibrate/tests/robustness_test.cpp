// Random texts through the readers of outside input: no crash, and the
// shape of the results holds.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tarn/calibrate/apply.hpp"
#include "tarn/calibrate/probe.hpp"

namespace tarn {
namespace {

// Texts built from pieces that matter to the readers, mixed with raw bytes.
std::string random_text(std::mt19937& rng) {
    // The odd bytes exercise UTF-8 handling: 0xff is never valid, 0x80 is a continuation byte with
    // no lead, and e3 80 is U+3000 cut short.
    static const std::vector<std::string> pieces = {
        "\n", "\r\n", " ", "\t", "\xe3\x80\x80", "#", "[", "[[motion_models]]", "[non_cutting]", "name", "=",
        "\"", "continuous", "tool_change", "key", "TARN_P1_V", "P_", "A_", "1772", "_", "-", "+", "1.5",
        "inf", "nan", "e", "AXES", "MODAL", "B_DELTA", "PRM_YES", "\xff", "\x80", "\xe3\x80",
    };
    std::uniform_int_distribution<int> count(0, 60);
    // Both bounds are inclusive, so four indices lie past the list and pick a raw byte instead.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() + 3);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text;
    for (int n = count(rng); n > 0; --n) {
        const std::size_t i = pick(rng);
        if (i < pieces.size()) {
            text += pieces[i];
        } else {
            text.push_back(static_cast<char>(byte(rng)));
        }
    }
    return text;
}

// An unterminated last line counts too: "a\n" gives 1, "a\nb" gives 2, and empty text gives 0.
std::size_t line_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n + (!text.empty() && text.back() != '\n');
}

TEST(Robustness, RandomTexts) {
    // A fixed seed makes a failing round repeat under the same standard library.
    std::mt19937 rng(20261212);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = random_text(rng);
        SCOPED_TRACE(round);

        const ProbeOutput probe = parse_probe_output(text);
        for (const std::string& line : probe.unrecognised) {
            EXPECT_FALSE(line.empty());
            // A reported row must be an unaltered stretch of the input: it may be trimmed at its
            // ends, but not rewritten.
            EXPECT_NE(text.find(line), std::string::npos);
        }

        const EditResult edits[] = {
            set_section_key(text, "tool_change", 1.25, 4, "[non_cutting]"),
            set_section_key(text, "name", 2, 6, std::nullopt),
            set_entry_key(text, "tool_change", "continuous", 3),
            set_cascade(text, "continuous", 2),
            set_root_key(text, "key", 4),
        };
        for (const EditResult& e : edits) {
            // Edits must stay within existing lines, so line numbers remain true; a count of 0
            // promises the text back byte for byte.
            EXPECT_EQ(line_count(e.text), line_count(text));
            if (e.count == 0) {
                EXPECT_EQ(e.text, text);
            }
        }
        const std::vector<std::string> keys = {"tool_change"};
        // Additions go in at the end, and what was there before stays as it was.
        EXPECT_TRUE(append_measured(text, keys).starts_with(text));
    }
}

}  // namespace
}  // namespace tarn
