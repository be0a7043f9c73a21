// Random text under the three option sets: parsing always ends, every span
// lies within the text, every pool reference is valid and points below its
// node, and no expression is deeper than the cap.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../src/parser_core.hpp"
#include "render.hpp"

namespace tarn {
namespace {

// Pieces that make the grammar's paths likely, plus any byte at all.
constexpr std::string_view kPieces[] = {
    "[", "]", "(", ")", "#", "-", "+", "*", "/", "=", ",", ":", "$", "^", "%", "<", ">", "==", "<>", "\"",
    "\n", "\n", ";", " ", " ", "1", "2.5", ".", "0", "X", "G", "N", "O", "Q", "R", "L", "M", "SIN", "ATAN",
    "PRM", "IF", "THEN", "GOTO", "GOTOF", "WHILE", "DO", "END", "POPEN", "DPRNT", "BPRNT", "AND", "OR", "EQ",
    "MOD", "NOT ", "SQ ", "SGN ", "PI", "DIV", "FOR", "TO", "REPEAT", "PROC", "DEF", "PCALL", "AC", "IC",
    "MARK", "G28", "G98", "G201", "DO1", "END1", "\xEF\xBC\x91", "\xE3\x80\x80", "~", "*", "[[[[", "----",
    "DC", "ACP", "ACN", "ATAN2", "POT", "MINVAL", "<<", "STRING", "REPEATB", "ENDLABEL",
};

struct Checker {
    std::string_view text;
    const Block* block = nullptr;

    void span(std::uint32_t start, std::uint32_t end) const {
        EXPECT_LE(start, end);
        EXPECT_LE(end, text.size());
    }
    void expr(std::uint32_t id) const { EXPECT_LT(id, block->exprs.size()); }

    void check() const {
        const Block& b = *block;
        span(b.pos.start, b.pos.end);
        if (b.label) span(b.label->start, b.label->end);
        std::vector<std::uint32_t> depth(b.exprs.size(), 1);
        for (std::uint32_t id = 0; id < b.exprs.size(); ++id) {
            const Expr& e = b.exprs[id];
            bool children_below = true;
            for_each_operand(e, [&](std::uint32_t c) {
                if (c >= id) {
                    children_below = false;
                    return;
                }
                depth[id] = std::max(depth[id], depth[c] + 1);
            });
            ASSERT_TRUE(children_below) << "node " << id;
            switch (e.kind) {
                case ExprKind::Number:
                case ExprKind::NumberWithPoint: span(e.number.int_start, e.number.int_end); break;
                case ExprKind::Name: span(e.name.start, e.name.end); break;
                case ExprKind::Text: span(e.text.start, e.text.end); break;
                default: break;
            }
            ASSERT_LE(depth[id], Parser::kMaxExprDepth);
        }
        for (std::uint32_t arg : b.call_args) expr(arg);
        for (const BlockItem& item : b.items) {
            if (const Word* w = item.word()) {
                span(w->start, w->end);
                if (const ExprRef* r = w->expr()) expr(r->index);
            } else if (const BlockItem::Comment* c = item.comment()) {
                span(c->start, c->end);
            } else if (const NamedCall* call = item.named_call()) {
                span(call->name.start, call->name.end);
                EXPECT_LE(call->args.start, call->args.end);
                EXPECT_LE(call->args.end, b.call_args.size());
            } else if (const Statement* s = item.statement()) {
                check(*s);
            }
            // The listing must render whatever the parser built.
            (void)test::render_item(b, item, text);
        }
    }

    void check(const Statement& s) const {
        if (const auto* a = s.get<Statement::Assign>()) {
            expr(a->target);
            expr(a->value);
        } else if (const auto* i = s.get<Statement::If>()) {
            expr(i->condition);
            if (i->action.kind == IfAction::Kind::Goto) {
                expr(i->action.target);
            } else {
                expr(i->action.variable);
                expr(i->action.value);
            }
        } else if (const auto* w = s.get<Statement::While>()) {
            expr(w->condition);
            EXPECT_LE(w->id, 3);
        } else if (const auto* e = s.get<Statement::End>()) {
            EXPECT_LE(e->id, 3);
        } else if (const auto* g = s.get<Statement::Goto>()) {
            expr(g->target);
        } else if (const auto* p = s.get<Statement::Print>()) {
            span(p->args.start, p->args.end);
        } else if (const auto* j = s.get<Statement::Jump>()) {
            if (j->condition) expr(j->condition.value);
            if (j->target.kind == JumpTarget::Kind::Label) {
                span(j->target.label.start, j->target.label.end);
            } else {
                expr(j->target.number);
            }
        } else if (const auto* f = s.get<Statement::For>()) {
            span(f->variable.start, f->variable.end);
            expr(f->start);
            expr(f->end);
        } else if (const auto* c = s.get<Statement::IfBlock>()) {
            expr(c->condition);
        } else if (const auto* c2 = s.get<Statement::WhileBlock>()) {
            expr(c2->condition);
        } else if (const auto* u = s.get<Statement::Until>()) {
            expr(u->condition);
        } else if (const auto* l = s.get<Statement::CallLabel>()) {
            span(l->label.start, l->label.end);
            if (l->repeat) expr(l->repeat.value);
        }
    }
};

// Words and shapes of Heidenhain conversational blocks.
constexpr std::string_view kConversationalPieces[] = {
    "L ", "LN ", "C ", "CR ", "CT ", "CC ", "RND ", "CHF ", "LP ", "CP ", "CTP ", "FL ", "FPOL ", "X+10 ", "Y-5 ",
    "Z", "IX+1 ", "PA+30 ", "IPR-2 ", "R0 ", "R+5 ", "RL ", "RR ", "FMAX ", "F AUTO ", "F200 ", "M3 ", "DR- ",
    "DR+ ", "MB MAX ", "TX+0 ", "LEN ", "ANG ", "CCA ", "Q1 ", "QL5 ", "QS2", "=", " = ", "SET ", "UNDEFINED ",
    "FN ", "FN 9: ", "FN 1: ", "IF ", "IS ", "DEFINED ", "EQU ", "GT ", "GOTO ", "LBL ", "CALL ", "REP ", "PGM ",
    "TOOL CALL ", "TOOL ", "DL+0.1 ", "VC: ", "CYCL DEF ", "CYCL CALL ", "PAT ", "200 ", "9.1 ", "8.1 ", "V.ZEIT ",
    ".", "ROT+", "IROT", "SCL ", "#", "BEGIN PGM ", "END PGM ", "MM ", "INCH ", "APPR LCT ", "DEP PLT ", "STOP ",
    "PLANE ", "D09 ", "D01 ", "P01 ", "P03 ", "L5,2", "G98 ", "G28 ", "G201 ", "%", "%A ", "\"", "\"N\" ", ";c",
    "* c", "~\n", "~", "\n", "\n", " ", "5 ", "N10 ", "\xE7\xA9\xB4", "\xE3\x80\x80", "(", ")", "+", "-", ":",
    "/", "5 /",
};

template <std::size_t N>
std::string random_text(std::mt19937& rng, const std::string_view (&pieces)[N], int max_pieces) {
    std::uniform_int_distribution<int> length(0, max_pieces);
    std::uniform_int_distribution<std::size_t> piece(0, N);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text;
    for (int n = length(rng); n > 0; --n) {
        const std::size_t p = piece(rng);
        if (p == N) {
            text += static_cast<char>(byte(rng));
        } else {
            text += pieces[p];
        }
    }
    return text;
}

std::string random_text(std::mt19937& rng) { return random_text(rng, kPieces, 120); }

// Parses the text to the end, checking every block, the findings and the
// program name.
void parse_and_check(const std::string& text, const SyntaxOptions& options) {
    ParserCore parser(text, options);
    std::size_t blocks = 0;
    while (const Block* b = parser.next_block()) {
        ++blocks;
        ASSERT_LE(blocks, text.size() + 1) << text;
        Checker{text, b}.check();
        if (testing::Test::HasFailure()) FAIL() << "text: " << text;
    }
    EXPECT_EQ(parser.next_block(), nullptr);
    if (const std::optional<TextSpan>& name = parser.program_name()) {
        EXPECT_LE(name->start, name->end);
        EXPECT_LE(name->end, text.size());
    }
    const DiagnosticList d = parser.finish();
    for (const Diagnostic& r : d.records) {
        EXPECT_LE(r.pos.start, r.pos.end);
        EXPECT_LE(r.pos.end, text.size());
        EXPECT_FALSE(r.message.empty());
    }
    if (testing::Test::HasFailure()) FAIL() << "text: " << text;
}

TEST(Sweep, RandomTextUnderEveryOptionSet) {
    const SyntaxOptions option_sets[] = {fanuc_syntax(), siemens_syntax(), heidenhain_syntax()};
    std::mt19937 rng(20240611);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = random_text(rng);
        for (const SyntaxOptions& options : option_sets) {
            parse_and_check(text, options);
            if (testing::Test::HasFailure()) return;
        }
    }
}

// Conversational words in random order, so that every Heidenhain form is
// entered and left at every point.
TEST(Sweep, RandomConversationalText) {
    std::mt19937 rng(1123);
    for (int round = 0; round < 4000; ++round) {
        const std::string text = random_text(rng, kConversationalPieces, 60);
        parse_and_check(text, heidenhain_syntax());
        if (testing::Test::HasFailure()) return;
    }
}

// Long runs of openers and operators of each dialect, where the caps must
// hold.
TEST(Sweep, DeepRandomNesting) {
    struct Dialect {
        SyntaxOptions options;
        std::vector<std::string_view> pieces;
    };
    const Dialect dialects[] = {
        {fanuc_syntax(), {"[", "-", "#[", "1+", "2*", "ATAN[", "PRM[", "SIN[", "+", "1 EQ "}},
        {siemens_syntax(), {"(", "-", "NOT ", "1+", "2*", "AA AND ", "R1+", "1=="}},
        {heidenhain_syntax(), {"(", "-", "SQ ", "SGN ", "2^", "1+", "Q1*", "FRAC ", "7 DIV "}},
    };
    std::mt19937 rng(7);
    for (const Dialect& dialect : dialects) {
        std::uniform_int_distribution<std::size_t> piece(0, dialect.pieces.size() - 1);
        std::size_t too_deep = 0;
        for (int round = 0; round < 20; ++round) {
            std::string text = dialect.options.identifiers ? "X=" : "#1=";
            for (int n = 0; n < 3000; ++n) text += dialect.pieces[piece(rng)];
            text += "1\nG1\n";
            Parser parser(text, dialect.options);
            std::size_t blocks = 0;
            while (const Block* b = parser.next_block()) {
                ++blocks;
                Checker{text, b}.check();
                if (testing::Test::HasFailure()) FAIL() << "round " << round;
            }
            EXPECT_EQ(blocks, 2u);
            for (const Diagnostic& d : parser.finish().records) too_deep += d.code == "parse.expression-too-deep";
        }
        EXPECT_GT(too_deep, 0u);
    }
}

}  // namespace
}  // namespace tarn
