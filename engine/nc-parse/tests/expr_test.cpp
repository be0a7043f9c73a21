#include <gtest/gtest.h>

#include <string>

#include "render.hpp"

namespace tarn {
namespace {

using test::parse_all;

struct ExprCase {
    const char* expr;  // the value of "#1=" (Fanuc) or "X=" (the others)
    const char* dump;
    const char* codes;
};

// Parses one assignment and answers the dump of its value.
std::pair<std::string, std::string> parse_value(std::string_view expr, const SyntaxOptions& options) {
    const std::string text = (options.identifiers ? "X=" : "#1=") + std::string(expr) + "\n";
    Parser parser(text, options, Lang::En);
    std::string dump = "<no block>";
    if (const Block* b = parser.next_block()) {
        if (!b->items.empty()) {
            if (const Word* w = b->items[0].word()) {
                dump = dump_expr(*b, w->expr()->index, text);
            } else if (const Statement* s = b->items[0].statement()) {
                dump = dump_expr(*b, s->get<Statement::Assign>()->value, text);
            }
        }
        // Anything after the value is part of the answer.
        for (std::size_t i = 1; i < b->items.size(); ++i) dump += " | " + test::render_item(*b, b->items[i], text);
    }
    while (parser.next_block()) {
    }
    const test::ParseResult r{{}, {}, parser.finish()};
    return {dump, r.codes()};
}

void run_exprs(const SyntaxOptions& options, std::initializer_list<ExprCase> cases) {
    for (const ExprCase& c : cases) {
        const auto [dump, codes] = parse_value(c.expr, options);
        EXPECT_EQ(dump, c.dump) << "expression: " << c.expr;
        EXPECT_EQ(codes, c.codes) << "expression: " << c.expr;
    }
}

TEST(Expressions, Fanuc) {
    run_exprs(fanuc_syntax(), {
        {"8/2/2", "((8~ / 2~) / 2~)", ""},
        {"1+2*3-4", "((1~ + (2~ * 3~)) - 4~)", ""},
        {"+-+5", "(-5~)", ""},
        {"-#1", "(-#1~)", ""},
        {"--1", "(-(-1~))", ""},
        {"2.5", "2.5", ""},
        {"[1+2]*3", "((1~ + 2~) * 3~)", ""},
        {"#1 LT 3 AND #2", "(#1~ LT (3~ AND #2~))", ""},
        {"#1 EQ 1 OR #2 XOR 3", "(#1~ EQ ((1~ OR #2~) XOR 3~))", ""},
        {"7 MOD 3 * 2", "((7~ MOD 3~) * 2~)", ""},
        {"#1 NE #2", "(#1~ NE #2~)", ""},
        {"#1GE2", "(#1~ GE 2~)", ""},
        {"SIN[30]+COS[60]", "(SIN[30~] + COS[60~])", ""},
        {"SI[30]", "SIN[30~]", ""},
        {"POW[2,3]", "POW[2~,3~]", ""},
        {"ROUND[#1,2]", "ROUND[#1~,2~]", ""},
        {"ADP[#24]", "ADP[#24~]", ""},
        {"ATAN[1]/[2]", "ATAN[1~,2~]", ""},
        {"ATAN[1,2]", "ATAN[1~,2~]", ""},
        {"ATAN[1]/2", "(ATAN[1~] / 2~)", ""},
        {"ATAN[1]/-2*3", "((ATAN[1~] / (-2~)) * 3~)", ""},
        {"SQRT[2]/[2]", "(SQRT[2~] / 2~)", ""},
        {"PRM[1000]/[2]", "PRM[1000~]/axis[2~]", ""},
        {"PRM[1000] /[2]", "PRM[1000~]/axis[2~]", ""},
        {"PRM[1000,3]", "PRM[1000~,bit 3~]", ""},
        {"PRM[1000]", "PRM[1000~]", ""},
        {"PRM[1000]/2", "(PRM[1000~] / 2~)", ""},
        {"PRM 5", "<error>", "parse.prm-without-bracket parse.unexpected-token"},
        {"SIN 5", "<error>", "parse.function-without-bracket parse.unexpected-token"},
        {"[1+2", "(1~ + 2~)", "parse.unclosed-bracket"},
        {"SIN[1", "SIN[1~]", "parse.unclosed-bracket"},
        {"1+]", "(1~ + <error>)", "parse.expected-operand"},
        {"1+", "(1~ + <error>)", "parse.expected-operand"},
        {"*2", "<error>", "parse.expected-operand parse.unexpected-token"},
        {"X", "<error>", "parse.expected-operand"},
    });
}

TEST(Expressions, Siemens) {
    run_exprs(siemens_syntax(), {
        {"(1+2)*3", "((1~ + 2~) * 3~)", ""},
        {"R1+R2*2", "(R1 + (R2 * 2~))", ""},
        {"NOT AA AND BB", "((NOT AA) AND BB)", ""},
        {"NOT NOT 1", "(NOT (NOT 1~))", ""},
        {"AA==1 OR BB<>2", "((AA EQ (1~ OR BB)) NE 2~)", ""},
        {"AA>1", "(AA GT 1~)", ""},
        {"AA<1", "(AA LT 1~)", ""},
        {"AA>=1", "(AA GE 1~)", ""},
        {"AA<=1", "(AA LE 1~)", ""},
        {"\"TEXT\"", "TEXT", ""},
        {"$AA_IM", "$AA_IM", ""},
        // The index written after a system name belongs to it.
        {"$A_IN[3]==0", "($A_IN[3] EQ 0~)", ""},
        {"$AA_IM[X]+1", "($AA_IM[X] + 1~)", ""},
        {"$A_DBB[R1+[2]]*2", "($A_DBB[R1+[2]] * 2~)", ""},
        {"$A_IN [ 3 ]<>1", "($A_IN [ 3 ] NE 1~)", ""},
        {"$A_IN[3", "$A_IN[3", "parse.unclosed-bracket"},
        {"(1+2", "(1~ + 2~)", "parse.unclosed-paren"},
        {"R1.5", "<error> | R1.5", "parse.address-without-value"},
        // DIV divides to the whole part, MOD leaves the remainder; both bind
        // as '/'. TRUE and FALSE are constants.
        {"7 DIV 2", "FIX[(7~ / 2~)]", ""},
        {"1+R1 div 2*3", "(1~ + (FIX[(R1 / 2~)] * 3~))", ""},
        {"R1 MOD 2==0", "((R1 MOD 2~) EQ 0~)", ""},
        {"TRUE<>false", "(1 NE 0)", ""},
        {"R1 MOD", "(R1 MOD <error>)", "parse.expected-operand"},
        // The Heidenhain spellings mean nothing here.
        {"SQ 3", "SQ", "parse.unexpected-token"},
        // Functions with their arguments in round brackets: the other
        // dialects' functions; POT the square, TRUNC the whole part, ASIN
        // and ATAN2 in the control's ranges, MINVAL and MAXVAL picking one
        // value exactly.
        {"SIN(30)*2", "(SIN[30~] * 2~)", ""},
        {"cos (R1)", "COS[R1]", ""},
        {"POT(R1+1)", "((R1 + 1~) * (R1 + 1~))", ""},
        {"TRUNC(2.5)+ROUND(R2)", "(FIX[2.5] + ROUND[R2])", ""},
        {"ATAN2(1,2)", "(ATAN[1~,2~] - ((ATAN[1~,2~] GT 180) * 360))", ""},
        {"ASIN(R1)", "(ASIN[R1] - ((ASIN[R1] GT 270) * 360))", ""},
        {"MINVAL(R1,3)", "(((R1 LT 3~) * R1) + ((R1 GE 3~) * 3~))", ""},
        {"MAXVAL(R1,3)", "(((R1 GT 3~) * R1) + ((R1 LE 3~) * 3~))", ""},
        {"ATAN2(1)", "(ATAN[1~,<error>] - ((ATAN[1~,<error>] GT 180) * 360))", "parse.expected-operand"},
        {"SQRT(4", "SQRT[4~]", "parse.unclosed-paren"},
        {"SINUS(1)", "SINUS", "parse.unexpected-token parse.unexpected-token parse.unexpected-token"},
        // Texts joined with <<: a text, binding below the arithmetic and
        // above the comparisons.
        {"\"A\"<<R1", "\"A\"<<R1", ""},
        {"\"A\"<<R1+2<<\"B\"", "\"A\"<<R1+2<<\"B\"", ""},
        {"\"A\"<<R1==\"A1\"", "(\"A\"<<R1 EQ A1)", ""},
        {"R1< <R2", "(R1 LT <error>) | R2~", "parse.expected-operand"},
    });
}

TEST(Expressions, Heidenhain) {
    run_exprs(heidenhain_syntax(), {
        {"2+3*4^2^0.5", "(2~ + (3~ * (4~ ^ (2~ ^ 0.5))))", ""},
        {"Q1*Q22", "(Q1 * Q22)", ""},
        {"QL5+QR2", "(QL5 + QR2)", ""},
        {"7 DIV 2", "(7~ / 2~)", ""},
        {"7 % 2", "(7~ MOD 2~)", ""},
        {"SQ 3", "(3~ * 3~)", ""},
        {"SQ Q1+1", "((Q1 * Q1) + 1~)", ""},
        {"SQRT 4", "SQRT[4~]", ""},
        {"sin Q1", "SIN[Q1]", ""},
        {"LOG 100", "(LN[100~] / 2.302585092994046)", ""},
        {"FRAC Q1", "(Q1 - FIX[Q1])", ""},
        {"INT 2.5", "FIX[2.5]", ""},
        {"NEG 3", "(-3~)", ""},
        {"SGN -2", "(((-2~) GT 0) - ((-2~) LT 0))", ""},
        {"PI*2", "(3.141592653589793 * 2~)", ""},
        {"ABS (1-3)", "ABS[(1~ - 3~)]", ""},
        {"Q 5", "<error>", "parse.expected-operand parse.unexpected-token"},
        {"Q", "<error>", "parse.expected-operand"},
    });
}

TEST(Expressions, EndOfTextInsideAnExpression) {
    for (const char* text : {"#1=1+", "#1=[", "#1=SIN[1,", "#1=PRM[1]/"}) {
        const test::ParseResult r = parse_all(text, fanuc_syntax());
        ASSERT_FALSE(r.diagnostics.records.empty()) << text;
        bool eof = false;
        for (const Diagnostic& d : r.diagnostics.records) {
            if (d.code != "parse.unexpected-eof") continue;
            eof = true;
            EXPECT_EQ(d.pos.start, 0u);
            EXPECT_EQ(d.pos.end, 0u);
            EXPECT_EQ(d.pos.line, 0u);
            EXPECT_EQ(d.message, "The expression is cut off here");
        }
        EXPECT_TRUE(eof) << text;
        EXPECT_EQ(r.blocks.size(), 1u) << text;
    }
}

TEST(Expressions, OperandErrorPositions) {
    // At the offending token, which is taken; at the end of block, which is not.
    const test::ParseResult r = parse_all("#1=1+]\n#2=\n", fanuc_syntax());
    ASSERT_EQ(r.codes(), "parse.expected-operand parse.expected-operand");
    EXPECT_EQ(r.diagnostics.records[0].pos.start, 5u);
    EXPECT_EQ(r.diagnostics.records[0].pos.end, 6u);
    EXPECT_EQ(r.diagnostics.records[1].pos.start, 10u);
    EXPECT_EQ(r.diagnostics.records[1].pos.line, 2u);
    EXPECT_EQ(r.blocks.size(), 2u);
}

// ---------------------------------------------------------------------------
// dump_expr on its own

TEST(DumpExpr, Forms) {
    const std::string text = "12 3.25";
    Block b;
    NumberLiteral twelve;
    twelve.int_start = 0;
    twelve.int_end = 2;
    twelve.digits = 2;
    NumberLiteral quarter;
    quarter.int_start = 3;
    quarter.int_end = 4;
    quarter.frac_start = 5;
    quarter.frac_end = 7;
    quarter.digits = 3;
    quarter.has_point = true;
    NumberLiteral outside = twelve;
    outside.int_end = 99;
    b.exprs = {
        Expr::make_number(twelve),                                 // 0
        Expr::make_number(quarter),                                // 1
        Expr::make_constant(-0.5),                                 // 2
        Expr::make_unary(ExprKind::Not, 0),                        // 3
        Expr::make_unary(ExprKind::Defined, 1),                    // 4
        Expr::make_prm(OptExprId::none(), 0, PrmForm::Bit),        // 5
        Expr::make_prm(OptExprId::none(), 0, PrmForm::Axis),       // 6
        Expr::make_name(0, 2, true),                               // 7
        Expr::make_text(3, 99),                                    // 8
        Expr::make_empty(),                                        // 9
        Expr::make_error(),                                        // 10
        Expr::make_number(outside),                                // 11
        Expr::make_binary(0, 77, BinaryOp::BitXor),                // 12
        Expr::make_call(OptExprId::of(1), 0, Keyword::Pow),        // 13
        Expr::make_unary(ExprKind::Variable, 14),                  // 14: refers to itself
    };
    const char* expected[] = {
        "12~",   "3.25",  "-0.5", "(NOT 12~)", "(DEFINED 3.25)", "PRM[12~]<missing-index>",
        "PRM[12~]<missing-index>", "$12", "<out-of-range>", "", "<error>", "<unparsable>",
        "(12~ XOR <bad-expr-id>)", "POW[12~,3.25]",
    };
    for (std::uint32_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(dump_expr(b, i, text), expected[i]) << i;
    EXPECT_EQ(dump_expr(b, 99, text), "<bad-expr-id>");
    // A cycle cannot come out of the parser; the dump still ends.
    EXPECT_FALSE(dump_expr(b, 14, text).empty());
}

TEST(DumpExpr, OperatorTexts) {
    const char* expected[] = {"AND", "OR", "XOR", "MOD", "^",  "+",  "-",  "*",  "/",
                              "AND", "OR", "XOR", "EQ",  "NE", "GT", "LT", "GE", "LE"};
    ASSERT_EQ(std::size(expected), kBinaryOpCount);
    for (std::size_t i = 0; i < kBinaryOpCount; ++i)
        EXPECT_EQ(binary_op_text(static_cast<BinaryOp>(i)), expected[i]);
}

// ---------------------------------------------------------------------------
// The depth and size caps

// Tree depth of a node, walking the pool (shared operands count once per use).
std::uint32_t tree_depth(const Block& b, std::uint32_t id) {
    const Expr& e = b.exprs.at(id);
    std::uint32_t below = 0;
    for_each_operand(e, [&](std::uint32_t c) {
        EXPECT_LT(c, id);  // children are pushed before their parents
        if (c < id) below = std::max(below, tree_depth(b, c));
    });
    return below + 1;
}

std::string repeat(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

struct DeepCase {
    std::string value;
    SyntaxOptions options;
    bool too_deep;
    std::string tail;  // what follows the value in the block
};

TEST(ExpressionCaps, DepthAndSize) {
    const std::vector<DeepCase> cases = {
        {repeat("-", 255) + "1", fanuc_syntax(), false, ""},
        {repeat("-", 256) + "1", fanuc_syntax(), true, ""},
        {"1" + repeat("+1", 255), fanuc_syntax(), false, ""},
        {"1" + repeat("+1", 256), fanuc_syntax(), true, ""},
        {"1" + repeat("+1", 100000) + " X5", fanuc_syntax(), true, ""},
        {"[1" + repeat("+1", 300) + "] X5", fanuc_syntax(), true, "X5~"},
        {"ATAN[1" + repeat("+1", 300) + ",2] X5", fanuc_syntax(), true, "X5~"},
        {repeat("[", 255) + "1" + repeat("]", 255) + " X5", fanuc_syntax(), false, "X5~"},
        {repeat("[", 256) + "1" + repeat("]", 256) + " X5", fanuc_syntax(), true, "X5~"},
        {repeat("#", 255) + "1", fanuc_syntax(), false, ""},
        {repeat("SIN[", 255) + "1" + repeat("]", 255), fanuc_syntax(), false, ""},
        {repeat("SIN[", 256) + "1" + repeat("]", 256), fanuc_syntax(), true, ""},
        {"2" + repeat("^2", 255), heidenhain_syntax(), false, ""},
        {"2" + repeat("^2", 256), heidenhain_syntax(), true, ""},
        {repeat("[", 100000) + "1" + repeat("]", 100000) + " X5", fanuc_syntax(), true, "X5~"},
        {repeat("#", 100000) + "1", fanuc_syntax(), true, ""},
        {"2" + repeat("^2", 100000), heidenhain_syntax(), true, ""},
        {repeat("SQ ", 15) + "2", heidenhain_syntax(), false, ""},  // 2^16 - 1 nodes unfolded
        {repeat("SQ ", 16) + "2", heidenhain_syntax(), true, ""},
        {repeat("SGN ", 200) + "2", heidenhain_syntax(), true, ""},
        {repeat("(", 100000) + "1", siemens_syntax(), true, ""},
        {repeat("NOT ", 100000) + "1", siemens_syntax(), true, ""},
    };
    for (const DeepCase& c : cases) {
        const std::string head = c.options.identifiers ? "X=" : "#1=";
        const std::string text = head + c.value + "\nG1\n";
        Parser parser(text, c.options);
        const Block* b = parser.next_block();
        ASSERT_NE(b, nullptr);
        for (std::uint32_t id = 0; id < b->exprs.size(); ++id) {
            ASSERT_LE(tree_depth(*b, id), Parser::kMaxExprDepth) << c.value.substr(0, 40);
        }
        std::string tail;
        for (std::size_t i = 1; i < b->items.size(); ++i) tail += test::render_item(*b, b->items[i], text);
        EXPECT_EQ(tail, c.tail) << c.value.substr(0, 40);
        ASSERT_NE(parser.next_block(), nullptr);  // the next line is its own block
        const DiagnosticList d = parser.finish();
        std::size_t deep = 0;
        for (const Diagnostic& r : d.records) deep += r.code == "parse.expression-too-deep";
        EXPECT_EQ(deep, c.too_deep ? 1u : 0u) << c.value.substr(0, 40);
        if (!c.too_deep) {
            EXPECT_TRUE(d.records.empty()) << c.value.substr(0, 40);
        }
    }
}

// One finding for each expression past a cap, also when a '#' target that
// is read on its own follows another such expression.
TEST(ExpressionCaps, OneFindingPerExpression) {
    const std::string deep = repeat("[", 300) + "1" + repeat("]", 300);
    const struct {
        std::string text;
        std::size_t findings;
    } cases[] = {
        {"X" + deep + " #" + deep + "=2\n", 2},
        {"#1=" + deep + "\n#" + deep + "=2\n", 2},
        {"IF[" + deep + "]THEN#" + deep + "=1\n", 2},
        {"#1=" + deep + "+" + deep + "\n", 1},
    };
    for (const auto& c : cases) {
        const test::ParseResult r = parse_all(c.text, fanuc_syntax());
        std::size_t deep_findings = 0;
        for (const Diagnostic& d : r.diagnostics.records) deep_findings += d.code == "parse.expression-too-deep";
        EXPECT_EQ(deep_findings, c.findings) << c.text.substr(0, 20);
    }
}

TEST(ExpressionCaps, FindingTextAndPosition) {
    const std::string text = "#1=" + repeat("-", 300) + "1\n";
    const test::ParseResult r = parse_all(text, fanuc_syntax(), Lang::ZhHant);
    ASSERT_EQ(r.codes(), "parse.expression-too-deep");
    EXPECT_EQ(r.diagnostics.records[0].message, "算式巢狀太深，這一段沒有讀");
    EXPECT_EQ(r.diagnostics.records[0].severity, Severity::Error);
    EXPECT_EQ(r.diagnostics.records[0].pos.line, 1u);
    EXPECT_GT(r.diagnostics.records[0].pos.start, 3u);
    EXPECT_EQ(r.blocks[0], "#1~=<error>");
}

}  // namespace
}  // namespace tarn
