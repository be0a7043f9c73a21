#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../src/names.hpp"
#include "tarn/parse/parser.hpp"

namespace tarn {
namespace {

// The first block of a Siemens text, kept with its text.
struct SiemensBlock {
    std::string text;
    Block block;
    const NamedCall& call(std::size_t which) const {
        std::size_t seen = 0;
        for (const BlockItem& item : block.items) {
            if (const NamedCall* c = item.named_call()) {
                if (seen++ == which) return *c;
            }
        }
        ADD_FAILURE() << "no named call " << which << " in " << text;
        static const NamedCall none{};
        return none;
    }
};

SiemensBlock parse_siemens(std::string text) {
    SiemensBlock out{std::move(text), {}};
    Parser parser(out.text, siemens_syntax());
    if (const Block* block = parser.next_block()) out.block = *block;
    return out;
}

TEST(TextValueOf, LiteralsAndTextVariables) {
    const StringVariables vars = {{"PROGNAME", "Part_7"}, {"FOO", "bar"}};
    const SiemensBlock b = parse_siemens("EXTCALL(progname, \"Sub.mpf\", 5, $foo, other)\n");
    const NamedCall& call = b.call(0);
    ASSERT_EQ(call.args.end - call.args.start, 5u);
    const auto arg = [&](std::uint32_t i) { return b.block.call_args[call.args.start + i]; };

    EXPECT_EQ(text_value_of(b.block.exprs, arg(0), b.text, vars), "Part_7");  // the name folds
    EXPECT_EQ(text_value_of(b.block.exprs, arg(1), b.text, vars), "Sub.mpf");  // as written
    EXPECT_EQ(text_value_of(b.block.exprs, arg(2), b.text, vars), std::nullopt);
    EXPECT_EQ(text_value_of(b.block.exprs, arg(3), b.text, vars), "bar");  // a $ name looks up its name
    EXPECT_EQ(text_value_of(b.block.exprs, arg(4), b.text, vars), std::nullopt);
    EXPECT_EQ(text_value_of(b.block.exprs, 9999, b.text, vars), std::nullopt);

    // Spans outside the text read as empty; invalid UTF-8 in a name becomes U+FFFD.
    std::vector<Expr> pool = {Expr::make_text(40, 50), Expr::make_name(0, 3, false)};
    const std::string bad = "A\xFFZ";
    const StringVariables bad_vars = {{"A\xEF\xBF\xBDZ", "found"}};
    EXPECT_EQ(text_value_of(pool, 0, bad, bad_vars), "");
    EXPECT_EQ(text_value_of(pool, 1, bad, bad_vars), "found");
}

// The texts of HEIDENHAIN string formulas: texts and QS parameters joined
// with "||", numbers written with TOCHAR with the decimals asked for.
TEST(TextValueOf, HeidenhainStringFormulas) {
    struct Written final : TextNumbers {
        std::optional<double> number(std::span<const Expr> pool, std::uint32_t node) const override {
            if (node >= pool.size() || !pool[node].is_number()) return std::nullopt;
            return pool[node].number.optional_value();
        }
    };
    const Written numbers;
    const StringVariables vars = {{"QS1", "1"}, {"QS2", "A"}};
    struct Case {
        std::string value;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"\"SUB\" || QS1 || \".H\"", "SUB1.H"},
        {"qs2||qs1", "A1"},
        {"TOCHAR( DAT+2.5 DECIMALS3 )", "2.500"},
        {"TOCHAR( DAT+2.46 DECIMALS 1 )", "2.5"},
        {"TOCHAR(DAT+7)", "7"},
        {"TOCHAR( DAT+2 DECIMALS0 ) || \".H\"", "2.H"},
        {"TOCHAR(DAT+1)||TOCHAR(DAT+2)", "12"},
        {"\"P\" || TOCHAR( DAT+12 DECIMALS0 ) || \"_\" || QS2", "P12_A"},
        // A part that holds no text, or a number only the run knows: none.
        {"QS9 || \".H\"", std::nullopt},
        {"\"P\" || TOCHAR( DAT+Q5 DECIMALS0 )", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string text = "QS10 = " + c.value + "\n";
        Parser parser(text, heidenhain_syntax());
        const Block* block = parser.next_block();
        ASSERT_NE(block, nullptr);
        const Statement::Assign* assign = nullptr;
        for (const BlockItem& item : block->items) {
            if (item.statement()) assign = item.statement()->get<Statement::Assign>();
        }
        ASSERT_NE(assign, nullptr);
        EXPECT_EQ(text_value_of(block->exprs, assign->value, text, vars, &numbers), c.expected);
    }
}

TEST(ResolveCallName, LiteralVariableOrName) {
    const StringVariables vars = {{"SUB1", "REAL_SUB"}};
    struct Case {
        std::string text;
        std::size_t call;
        std::string expected;
    };
    const Case cases[] = {
        {"\"Sub_Prog\"\n", 0, "Sub_Prog"},          // a quoted call: the literal, case kept
        {"sub1\n", 0, "REAL_SUB"},                  // through the text variable
        {"sub2\n", 0, "SUB2"},                      // the upper-cased name
        {"Sub2(\"x\")\n", 0, "x"},                  // one text argument
        {"Sub2(\"x\", \"y\")\n", 0, "SUB2"},        // two arguments: the name
        {"Sub2(1)\n", 0, "SUB2"},
        {"CALL BLOCK lab1 TO lab2\n", 2, "LAB1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SiemensBlock b = parse_siemens(c.text);
        EXPECT_EQ(resolve_call_name(b.call(c.call), b.block.exprs, b.block.call_args, b.text, vars), c.expected);
    }

    // A range past the argument list or the pool falls back to the name.
    const std::string text = "NAME";
    const std::vector<Expr> pool = {Expr::make_text(0, 2)};
    const std::vector<std::uint32_t> args = {0, 7};
    EXPECT_EQ(resolve_call_name(NamedCall{{0, 4}, {5, 6}}, pool, args, text, vars), "NAME");
    EXPECT_EQ(resolve_call_name(NamedCall{{0, 4}, {1, 2}}, pool, args, text, vars), "NAME");
    EXPECT_EQ(resolve_call_name(NamedCall{{0, 4}, {0, 1}}, pool, args, text, vars), "NA");
    EXPECT_EQ(resolve_call_name(NamedCall{{9, 12}, {0, 0}}, pool, args, text, vars), "");
}

}  // namespace
}  // namespace tarn
