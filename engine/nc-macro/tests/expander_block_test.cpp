// Running one block: address values, what is handed out, the program end,
// declarations and the argument preview of named calls.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "expander_render.hpp"
#include "../src/expander_core.hpp"

namespace tarn {
namespace {

using test::codes;
using test::drain;
using test::expand;
using test::with_code;
using test::Lines;

TEST(ExpanderBlock, WhatIsHandedOut) {
    const test::ExpansionCase cases[] = {
        {"null address word dropped, block kept", "#1=1\nG1 X[#2] Y[#1+1] F100.\n", {"L2 G1~ Y2= F100"},
         {"macro.null-address-value"}},
        {"comment only is handed out, assignment only is not", "#1=1\n(PART A)\nX1\n", {"L2", "L3 X1~"}, {}},
        {"M30 alone ends without being handed out", "#1=1\nX1\nM30\nX2\n", {"L2 X1~"}, {}},
        {"a move with M30 is handed out, then the end", "#1=1\nG0 X5 M30\nX2\n", {"L2 G0~ X5~ M30~"}, {}},
        {"M02 with an N but no other word also ends", "#1=1\nN5 M02\nX2\n", {}, {}},
        {"only M words", "#1=1\nM3 M30\nX2\n", {}, {}},
        {"GOTO ends the block: words before it are lost", "#1=1\nN1 X5 GOTO 3\nX6\nN3 Y1\n", {"L4 N3 Y1~"}, {}},
        {"sign and rounding of address expressions", "#1=1.23456\n#2=1234.5\nX-[#1] F[ROUND[#2]]\n",
         {"L3 X-1.23456= F1235="}, {}},
        {"M values from expressions count", "#1=30\nM#1\nX1\n", {}, {}},
    };
    test::expect_expansions(cases);
}

TEST(ExpanderBlock, NullAddressWarningNamesTheAddress) {
    const auto run = expand("#1=1\nG1 X[#2]\n");
    ASSERT_EQ(run.diagnostics.records.size(), 1u);
    const Diagnostic& d = run.diagnostics.records[0];
    EXPECT_EQ(d.severity, Severity::Warning);
    EXPECT_EQ(d.pos.line, 2u);
    EXPECT_EQ(d.message, "The expression for address X evaluated to null; the address is treated as unspecified");
}

TEST(ExpanderBlock, TextValuedWords) {
    const auto run = expand("T=\"DRILL 5\" S=\"FAST\" X1\n", siemens_syntax());
    EXPECT_EQ(run.lines, (Lines{"L1 T'DRILL 5' X1~"}));
    EXPECT_TRUE(run.diagnostics.empty());
}

TEST(ExpanderBlock, WordFieldsAreCopied) {
    ExpanderCore expander("H1=5 X=IC(2.5) Y-3.\n", siemens_syntax());
    ASSERT_EQ(expander.path(), ExpanderPath::Expansion);
    const ExpandedBlock* block = expander.next_block();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->words.size(), 3u);
    EXPECT_EQ(block->words[0].letter, 'H');
    EXPECT_EQ(block->words[0].index, std::optional<double>(1.0));
    EXPECT_DOUBLE_EQ(block->words[0].value, 5.0);
    EXPECT_EQ(block->words[1].mode, WordMode::Incremental);
    EXPECT_DOUBLE_EQ(block->words[1].value, 2.5);
    EXPECT_TRUE(block->words[1].from_expression);
    EXPECT_EQ(block->words[2].mode, WordMode::Programmed);
    EXPECT_TRUE(block->words[2].has_decimal_point);
    EXPECT_FALSE(block->words[2].from_expression);
    EXPECT_EQ(std::string(expander.text().substr(block->words[2].start, block->words[2].end - block->words[2].start)),
              "Y-3.");
}

// A number of `text` with the value the lexer gives it.
NumberLiteral literal(std::string_view text, std::uint32_t start, std::uint32_t end, std::uint32_t frac_end = 0) {
    NumberLiteral number;
    number.int_start = start;
    number.int_end = end;
    number.has_point = frac_end != 0;
    number.frac_start = number.has_point ? end + 1 : 0;
    number.frac_end = frac_end;
    number.digits = (end - start) + (number.has_point ? frac_end - end - 1 : 0);
    const std::optional<double> value = number_value(number, text);
    number.has_value = value.has_value();
    number.value = value.value_or(0.0);
    return number;
}

// The preview of the arguments of a named call, in order, with negative
// numbers and constants (MAX) readable by the interpreter.
TEST(ExpanderBlock, ArgumentPreview) {
    // The arguments 1, 2.5, X, ABC, #1 and an empty one.
    const std::string_view source = "1 2.5 X ABC 1";
    const std::vector<Expr> six = {Expr::make_number(literal(source, 0, 1)),     Expr::make_number(literal(source, 2, 3, 5)),
                                   Expr::make_name(6, 7, false),         Expr::make_name(8, 11, false),
                                   Expr::make_number(literal(source, 12, 13)),   Expr::make_unary(ExprKind::Variable, 4),
                                   Expr::make_empty()};
    const std::vector<std::uint32_t> six_args = {0, 1, 2, 3, 5, 6};
    ExpandedBlock preview;
    ExpanderCore::record_call_arguments(preview, six, six_args, TextSpan{0, 1}, NamedCall::Range{0, 6}, source);
    ASSERT_EQ(preview.argument_values.size(), 6u);
    EXPECT_EQ(preview.argument_values[0], MacroValue::of(1.0));
    EXPECT_EQ(preview.argument_values[1], MacroValue::of(2.5));
    EXPECT_EQ(preview.argument_values[2], MacroValue::of(88.0));
    for (std::size_t i = 3; i < 6; ++i) EXPECT_TRUE(preview.argument_values[i].is_null()) << i;

    // The same from program text.
    const std::string text = "CYCLE81(1, 2.5, ABC, R1, )\n";
    ExpanderCore expander(text, siemens_syntax());
    const ExpandedBlock* block = expander.next_block();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->call_arguments.size(), 1u);
    const CallArguments& call = block->call_arguments[0];
    EXPECT_EQ(text.substr(call.name_start, call.name_end - call.name_start), "CYCLE81");
    EXPECT_EQ(call.span_start, call.name_start);
    EXPECT_EQ(call.span_end, call.name_end);
    ASSERT_EQ(call.values_end - call.values_start, 5u);
    EXPECT_EQ(block->argument_values[call.values_start], MacroValue::of(1.0));
    EXPECT_EQ(block->argument_values[call.values_start + 1], MacroValue::of(2.5));
    for (std::uint32_t i = 2; i < 5; ++i) EXPECT_TRUE(block->argument_values[call.values_start + i].is_null()) << i;

    // Negated numbers and constants; two calls fill consecutive ranges; a
    // call without arguments gets an empty range.
    ExpandedBlock out;
    std::vector<Expr> pool = {Expr::make_constant(std::numeric_limits<double>::infinity()),
                              Expr::make_constant(2.0),
                              Expr::make_unary(ExprKind::Neg, 1),
                              Expr::make_unary(ExprKind::Neg, 4),
                              Expr::make_name(0, 1, false),
                              Expr::make_unary(ExprKind::Neg, 99)};
    std::vector<std::uint32_t> args = {0, 2, 3, 5, 42};
    ExpanderCore::record_call_arguments(out, pool, args, TextSpan{0, 1}, NamedCall::Range{0, 3}, "x");
    ExpanderCore::record_call_arguments(out, pool, args, TextSpan{0, 1}, NamedCall::Range{3, 5}, "x");
    ExpanderCore::record_call_arguments(out, pool, args, TextSpan{0, 1}, NamedCall::Range{2, 2}, "x");
    ExpanderCore::record_call_arguments(out, pool, args, TextSpan{0, 1}, NamedCall::Range{4, 9}, "x");
    ASSERT_EQ(out.call_arguments.size(), 4u);
    EXPECT_EQ(out.call_arguments[0].values_start, 0u);
    EXPECT_EQ(out.call_arguments[0].values_end, 3u);
    EXPECT_EQ(out.call_arguments[1].values_start, 3u);
    EXPECT_EQ(out.call_arguments[1].values_end, 5u);
    EXPECT_EQ(out.call_arguments[2].values_start, out.call_arguments[2].values_end);
    EXPECT_EQ(out.call_arguments[3].values_start, out.call_arguments[3].values_end);
    ASSERT_EQ(out.argument_values.size(), 5u);
    EXPECT_TRUE(std::isinf(out.argument_values[0].number) && out.argument_values[0].number > 0);
    EXPECT_EQ(out.argument_values[1], MacroValue::of(-2.0));
    EXPECT_TRUE(out.argument_values[2].is_null());  // a negated name
    EXPECT_TRUE(out.argument_values[3].is_null());  // past the pool
    EXPECT_TRUE(out.argument_values[4].is_null());
}

TEST(ExpanderBlock, NegativeNumberArgumentsArePreviewed) {
    ExpanderCore expander("CYCLE800(-5, -2.5, -X)\n", siemens_syntax());
    const ExpandedBlock* block = expander.next_block();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->argument_values.size(), 3u);
    EXPECT_EQ(block->argument_values[0], MacroValue::of(-5.0));
    EXPECT_EQ(block->argument_values[1], MacroValue::of(-2.5));
    EXPECT_TRUE(block->argument_values[2].is_null());
}

TEST(ExpanderBlock, ArgumentsWrittenAsVariablesTakeTheirValues) {
    // Variables, R parameters and expressions read the values they hold when
    // the block runs; names without a value, texts and empty arguments stay
    // null, and none of them is a finding.
    const std::string text =
        "DEF REAL DEPTH=-12, PITCH\nR3=2\nCYCLE83(10, 0, R3, DEPTH, , DEPTH/4, UNSET, \"TXT\", , PITCH, $AC_TIME)\n"
        "DEPTH=-20\nCYCLE81(10, 0, 2, DEPTH)\n";
    ExpanderCore expander(text, siemens_syntax(), ExpanderLimits{}, Lang::En);
    std::vector<std::vector<MacroValue>> calls;
    while (const ExpandedBlock* block = expander.next_block()) {
        for (const CallArguments& call : block->call_arguments) {
            calls.emplace_back(block->argument_values.begin() + call.values_start,
                               block->argument_values.begin() + call.values_end);
        }
    }
    const MacroValue null = MacroValue::null();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<MacroValue>{MacroValue::of(10.0), MacroValue::of(0.0), MacroValue::of(2.0),
                                                 MacroValue::of(-12.0), null, MacroValue::of(-3.0), null, null, null,
                                                 MacroValue::of(0.0), null}));
    EXPECT_EQ(calls[1].back(), MacroValue::of(-20.0));
    EXPECT_EQ(codes(std::move(expander).finish().first), std::vector<std::string>{});
}

TEST(ExpanderBlock, Declarations) {
    ExpanderCore expander("DEF REAL abc, DEF2\nabc=abc+1\nX=ABC Y=DEF2\nN9 DEF INT K\n", siemens_syntax());
    // Nothing of a declaration goes on as a command: a block holding only
    // one is not handed out at all, one with an N number has no call.
    const ExpandedBlock* move = expander.next_block();
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(expander.variables().lookup_named("DEF2"), std::optional<MacroValue>(MacroValue::of(0.0)));
    EXPECT_EQ(test::render_block(*move, expander.text()), "L3 X1= Y0=");
    const ExpandedBlock* numbered = expander.next_block();
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(test::render_block(*numbered, expander.text()), "L4 N9");
    EXPECT_TRUE(numbered->call_arguments.empty());
    // A second declaration keeps the value.
    ExpanderCore again("abc=7\nDEF REAL ABC\nX=abc\n", siemens_syntax());
    auto lines = drain(again);
    EXPECT_EQ(lines.back(), "L3 X7=");
}

TEST(ExpanderBlock, HeidenhainCycleCallCarriesQ200ToQ399) {
    ExpanderCore expander("1 G0 X1\n2 G79\n3 G0 X2\n", heidenhain_syntax());
    expander.index_heidenhain_files({});
    expander.variables().define_named("Q200", MacroValue::of(5.0));
    expander.variables().define_named("q399", MacroValue::of(-1.0));
    std::vector<std::size_t> sizes;
    while (const ExpandedBlock* block = expander.next_block()) {
        sizes.push_back(block->cycle_parameters.size());
        if (block->cycle_parameters.empty()) continue;
        EXPECT_EQ(block->cycle_parameters[0], MacroValue::of(5.0));
        EXPECT_TRUE(block->cycle_parameters[1].is_null());
        EXPECT_EQ(block->cycle_parameters[199], MacroValue::of(-1.0));
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 200, 0}));

    // Fanuc blocks never carry them, M99 or not.
    ExpanderCore fanuc("#1=1\nX1 M99\n", fanuc_syntax());
    const ExpandedBlock* block = fanuc.next_block();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->cycle_parameters.empty());
}

TEST(ExpanderBlock, CallSiteOfBlocksAndFindings) {
    // Blocks run inside a DO loop carry the loop pass they ran in.
    ExpanderCore expander("#1=0\nWHILE [#1 LT 2] DO1\n#1=#1+1\nX[#1] Y[#5]\nEND1\nX9\n", fanuc_syntax());
    std::vector<std::uint32_t> sites;
    while (const ExpandedBlock* block = expander.next_block()) sites.push_back(block->pos.call_site);
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_NE(sites[0], 0u);
    EXPECT_NE(sites[1], sites[0]);
    EXPECT_EQ(sites[2], 0u);
    const auto findings = with_code(expander.diagnostics(), "macro.null-address-value");
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0]->pos.call_site, sites[0]);
}

}  // namespace
}  // namespace tarn
