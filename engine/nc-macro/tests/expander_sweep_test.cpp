// Robustness: random programs built from macro fragments and random bytes
// run to an end, within the limits, with every span inside the text.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "expander_render.hpp"
#include "../src/expander_core.hpp"

namespace tarn {
namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

std::string random_program(Random& random, const std::vector<std::string>& fragments) {
    std::string text;
    const std::size_t lines = 1 + random.below(40);
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t items = 1 + random.below(3);
        for (std::size_t j = 0; j < items; ++j) {
            if (random.below(12) == 0) {
                text += static_cast<char>(random.below(256));
            } else {
                text += fragments[random.below(fragments.size())];
            }
            text += ' ';
        }
        text += '\n';
    }
    return text;
}

void check_run(const std::string& text, const SyntaxOptions& options) {
    ExpanderLimits limits;
    limits.max_loop_iterations = 500;
    limits.max_executed_blocks = 50'000;
    limits.max_expanded_blocks = 20'000;
    limits.max_raw_blocks = 30;
    ExpanderCore expander(text, options, limits, Lang::En);
    std::uint64_t blocks = 0;
    while (const ExpandedBlock* block = expander.next_block()) {
        ++blocks;
        ASSERT_LE(block->pos.start, block->pos.end) << text;
        ASSERT_LE(block->pos.end, text.size()) << text;
        for (const ExpandedWord& word : block->words) {
            ASSERT_LE(word.end, text.size()) << text;
            ASSERT_TRUE(word.value == word.value) << text;  // never NaN
        }
        for (const CallArguments& call : block->call_arguments) {
            ASSERT_LE(call.values_start, call.values_end) << text;
            ASSERT_LE(call.values_end, block->argument_values.size()) << text;
        }
        ASSERT_LE(expander.call_stack().size(), limits.max_call_depth) << text;
    }
    ASSERT_LE(blocks, limits.max_expanded_blocks) << text;
    EXPECT_EQ(expander.next_block(), nullptr);
    std::move(expander).finish();
}

TEST(ExpanderSweep, RandomProgramsEnd) {
    const std::vector<std::string> fanuc = {
        "#1=#1+1", "#[#1]=2", "#2=#0", "WHILE [#1 LT 5] DO1", "WHILE [1] DO2", "END1", "END2", "END3", "GOTO 10",
        "N10", "N20", "IF [#1 GT 2] GOTO 20", "IF [#1] THEN #3=1", "GOTO #1", "X[#1]", "Y#2", "G1 X1.5", "M30", "M2",
        "M99", "M98 P10", "G65 P10", "O10", "(comment", ")", "[", "]", "#", "T=\"A\"", "X-[1/0]", "N1e", "F[ROUND[#1]]",
    };
    const std::vector<std::string> siemens = {
        "PROC SUB(REAL AA=1)", "DEF REAL BB", "BB=BB+1", "R1=R1+1", "GOTOB LL", "LL:", "REPEAT", "UNTIL BB>3",
        "WHILE BB<3", "ENDWHILE", "CALL SUB", "SUB", "M17", "M30", "X=BB", "lims=10", "abc=\"LL\"", "$A=1", "SAVE",
        "CYCLE81(1,,X,-2)", "IF BB>1", "ELSE", "ENDIF", "FOR BB=1 TO 3", "ENDFOR", "L10 P3", "MCALL SUB", "RET",
    };
    const std::vector<std::string> heidenhain = {
        "1", "Q1 = Q1 + 1", "LBL 1", "LBL 0", "CALL LBL 1 REP 2", "FN 12: IF +Q1 LT +5 GOTO LBL 1", "L X+1 FMAX",
        "CYCL CALL", "G79", "M99", "END PGM", "BEGIN PGM A MM", "Q200 = 3", "%SUB", "CALL PGM SUB", "*",
    };
    Random random{0x9E3779B97F4A7C15ull};
    for (int i = 0; i < 300; ++i) {
        check_run(random_program(random, fanuc), fanuc_syntax());
        check_run(random_program(random, siemens), siemens_syntax());
        check_run(random_program(random, heidenhain), heidenhain_syntax());
        std::string bytes(random.below(200), '\0');
        for (char& c : bytes) c = static_cast<char>(random.below(256));
        check_run(bytes, fanuc_syntax());
        check_run(bytes, siemens_syntax());
    }
}

TEST(ExpanderSweep, MovesMidRun) {
    static_assert(std::is_move_constructible_v<ExpanderCore>);
    for (const char* text : {"X1\nX2\nX3\n", "#1=1 X1\nX2\nX3\n"}) {
        ExpanderCore first(text, fanuc_syntax());
        ASSERT_NE(first.next_block(), nullptr);
        ExpanderCore second(std::move(first));
        EXPECT_EQ(test::drain(second), (std::vector<std::string>{"L2 X2~", "L3 X3~"})) << text;
    }
}

}  // namespace
}  // namespace tarn
