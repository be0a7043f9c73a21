#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/macro/eval.hpp"
#include "tarn/parse/parser.hpp"

namespace tarn {
namespace {

// One block parsed with the real parser, and the expression it carries: the
// value of its first assignment or expression-valued word, or the condition
// of its first IF, WHILE or jump.
struct Parsed {
    std::string text;
    Block block;
    DiagnosticList parse_findings;
    std::optional<std::uint32_t> subject;
    char letter = 0;  // the word's letter when the subject is a word's value
};

Parsed parse_block(std::string text, const SyntaxOptions& options) {
    Parsed out;
    out.text = std::move(text);
    Parser parser(out.text, options, Lang::En);
    if (const Block* block = parser.next_block()) out.block = *block;
    out.parse_findings = parser.finish();
    for (const BlockItem& item : out.block.items) {
        if (const Word* word = item.word()) {
            if (const ExprRef* ref = word->expr()) {
                out.subject = ref->index;
                out.letter = word->letter;
                break;
            }
        } else if (const Statement* statement = item.statement()) {
            if (const auto* assign = statement->get<Statement::Assign>()) {
                out.subject = assign->value;
            } else if (const auto* if_ = statement->get<Statement::If>()) {
                out.subject = if_->condition;
            } else if (const auto* jump = statement->get<Statement::Jump>()) {
                if (jump->condition) out.subject = jump->condition.value;
            }
            if (out.subject) break;
        }
    }
    return out;
}

std::vector<std::string_view> found_codes(const DiagnosticList& list) {
    std::vector<std::string_view> out;
    for (const Diagnostic& d : list.records) out.push_back(d.code);
    return out;
}

// A store and a findings list, with #2 = 2, #3 = -1.5, #150 = 7 and a macro
// level whose #24 came from an argument written as 10 with increment 0.001.
class EvalFixture : public testing::Test {
protected:
    EvalFixture() {
        store.write_variable(2, MacroValue::of(2), {}, findings);
        store.write_variable(3, MacroValue::of(-1.5), {}, findings);
        store.write_variable(150, MacroValue::of(7), {}, findings);
    }

    void enter_macro_with_x10() {
        std::array<MacroValue, kLocalSlots> values{};
        std::array<double, kLocalSlots> factors = LocalFrame::filled_factors();
        values[23] = MacroValue::of(10 * 0.001);
        factors[23] = 0.001;
        values[1] = MacroValue::of(2);
        store.push_local_frame(values, factors);
    }

    EvalContext context_for(const Parsed& parsed, bool heidenhain = false) {
        EvalContext context{.text = parsed.text,
                            .linear_increment = 0.001,
                            .rotary_increment = 0.01,
                            .feed_increment = 1.0,
                            .snapshot = nullptr,
                            .store = store,
                            .diagnostics = findings,
                            .position = SourcePos{1, 2, 7, 0},
                            .prm_warned = prm_warned,
                            .heidenhain_syntax = heidenhain};
        return context;
    }

    // Evaluates the block's subject; `address` evaluates it as the value of
    // its word (ROUND then rounds to the letter's increment).
    MacroValue eval(std::string text, const SyntaxOptions& options = fanuc_syntax(), bool address = false) {
        parsed = parse_block(std::move(text), options);
        EXPECT_TRUE(parsed.parse_findings.empty()) << parsed.text << ": "
                                                   << (parsed.parse_findings.records.empty()
                                                           ? std::string()
                                                           : parsed.parse_findings.records[0].message);
        EXPECT_TRUE(parsed.subject.has_value()) << parsed.text;
        if (!parsed.subject) return MacroValue::null();
        EvalContext context = context_for(parsed, options.heidenhain_syntax);
        context.in_address = address;
        context.address_letter = parsed.letter;
        const MacroValue v = eval_expr(parsed.block.exprs, *parsed.subject, context);
        prm_warned = context.prm_warned;
        return v;
    }

    VariableStore store;
    DiagnosticList findings{Lang::En};
    Parsed parsed;
    bool prm_warned = false;
};

struct EvalCase {
    std::string_view expression;
    std::optional<double> value;  // nothing: null
    std::vector<std::string_view> codes;
    std::string_view message = {};  // the English text of the first finding, when given
};

constexpr double kTolerance = 1e-12;

void check(const EvalCase& c, MacroValue v, const DiagnosticList& findings) {
    if (c.value) {
        ASSERT_TRUE(v.has_number());
        EXPECT_NEAR(v.number, *c.value, kTolerance);
    } else {
        EXPECT_TRUE(v.is_null()) << v.number;
    }
    EXPECT_EQ(found_codes(findings), c.codes);
    if (!c.message.empty() && !findings.records.empty()) {
        EXPECT_EQ(findings.records[0].message, c.message);
    }
    for (const Diagnostic& d : findings.records) {
        EXPECT_EQ(d.pos.line, 7u);
        EXPECT_EQ(d.count, 1u);
    }
}

TEST_F(EvalFixture, FanucTable) {
    const EvalCase cases[] = {
        // Null rules.
        {"#1+2", 2, {}},
        {"-#1", std::nullopt, {}},
        {"#1 EQ #0", 1, {}},
        {"#1 EQ 0", 0, {}},
        {"#1 NE 0", 1, {}},
        {"#1 NE #0", 0, {}},
        {"#1 GT -1", 1, {}},
        {"#1 LT 0", 0, {}},
        {"#1 GE 0", 1, {}},
        {"#1 LE 0", 1, {}},
        {"#1*3", 0, {}},
        {"0 EQ -0", 1, {}},
        {"0.1+0.2 EQ 0.3", 0, {}},  // exact comparison, no tolerance
        {"#2+#3*2", -1, {}},
        {"1+2*3-4/8", 6.5, {}},
        {"8/2/2", 2, {}},
        {"#150", 7, {}},
        {"##2", 2, {}},
        {"#[#2+148]", 7, {}},
        // Division and MOD.
        {"1/0", std::nullopt, {"macro.divide-by-zero"},
         "Division by zero: the control stops here with a division-by-zero alarm, so the path after it is not counted"},
        {"5/#1", std::nullopt, {"macro.divide-by-zero"}},
        {"1/-0", std::nullopt, {"macro.divide-by-zero"}},
        {"7 MOD 0.4", std::nullopt, {"macro.divide-by-zero"},
         "The divisor of MOD is zero: the control stops here with a division-by-zero alarm, so the path after it is "
         "not counted"},
        {"7 MOD #1", std::nullopt, {"macro.divide-by-zero"}},
        {"-7 MOD 3", -1, {}},
        {"7.6 MOD 3.4", 2, {}},
        {"7 MOD -3", 1, {}},
        // Bitwise operators on the low 32 bits.
        {"-1 AND 255", 255, {}},
        {"3.9 OR 0", 3, {}},
        {"-1 OR 0", 4294967295.0, {}},
        {"5 XOR 3", 6, {}},
        {"4294967297 AND 3", 1, {}},
        {"#1 OR 6", 6, {}},
        {"99999999999999999999 AND 1", 1, {}},  // saturates at the largest 64-bit integer
        // Comparisons bind loosest: 1 LT (3 AND 2).
        {"1 LT 3 AND 2", 1, {}},
        // Children are all evaluated, left before right; a division by zero
        // is the control's alarm and ends the evaluation at once, null.
        {"[1/0]+[5/0]", std::nullopt, {"macro.divide-by-zero"}},
        {"#1 EQ [1/0]", std::nullopt, {"macro.divide-by-zero"}},
        {"SIN[1/0, #[1/0]]", std::nullopt, {"macro.divide-by-zero"}},
        // Variables.
        {"#[#1]", std::nullopt, {"macro.null-variable-index"}, "The variable number evaluated to null"},
        {"#[2.01]", std::nullopt, {"macro.bad-variable-index"},
         "Variable number 2.01 is not a valid non-negative integer"},
        {"#[1/0]", std::nullopt, {"macro.divide-by-zero"}},
        {"#3001", std::nullopt, {"macro.unsupported-system-var"}},
        // One-argument functions, degrees in and out.
        {"SIN[30]", 0.5, {}},
        {"SIN[-30]", -0.5, {}},
        {"SIN[180]", 0, {}},
        {"COS[90]", 0, {}},
        {"COS[60]", 0.5, {}},
        {"COS[#1]", 1, {}},
        {"TAN[45]", 1, {}},
        {"TAN[-45]", -1, {}},
        {"TAN[90]", std::nullopt, {"macro.non-finite"}, "The result of TAN is not a finite number"},
        {"ASIN[-0.5]", 330, {}},
        {"ASIN[0.5]", 30, {}},
        {"ASIN[1.0000001]", std::nullopt, {"macro.domain-error"}, "The argument to ASIN is outside [-1, 1]"},
        {"ACOS[-1]", 180, {}},
        {"ACOS[2]", std::nullopt, {"macro.domain-error"}, "The argument to ACOS is outside [-1, 1]"},
        {"ATAN[-1]", -45, {}},
        {"ATAN[1]/2", 22.5, {}},
        {"SQRT[16]", 4, {}},
        {"SQRT[-1]", std::nullopt, {"macro.domain-error"}, "The argument to SQRT is negative"},
        {"ABS[-3.5]", 3.5, {}},
        {"LN[1]", 0, {}},
        {"LN[0]", std::nullopt, {"macro.domain-error"}, "The argument to LN must be positive"},
        {"LN[#1]", std::nullopt, {"macro.domain-error"}},
        {"EXP[0]", 1, {}},
        {"EXP[1000]", std::nullopt, {"macro.non-finite"}, "The result of EXP is not a finite number"},
        {"ROUND[-2.5]", -3, {}},
        {"ROUND[2.5]", 3, {}},
        {"ROUND[0.49999999999999994]", 0, {}},
        {"ROUND[1.23456]", 1, {}},
        {"FIX[-2.7]", -2, {}},
        {"FIX[2.7]", 2, {}},
        {"FUP[-2.2]", -3, {}},
        {"FUP[2.2]", 3, {}},
        {"FUP[2]", 2, {}},
        {"BIN[5]", std::nullopt, {"macro.unsupported-function"}, "BIN is not implemented yet; returning null"},
        {"BCD[5]", std::nullopt, {"macro.unsupported-function"}, "BCD is not implemented yet; returning null"},
        {"POW[2]", std::nullopt, {"macro.not-a-function"}, "POW is not a callable function"},
        // Two-argument functions.
        {"ATAN[-1]/[0]", 270, {}},
        {"ATAN[0, -1]", 180, {}},
        {"ATAN[1, 1]", 45, {}},
        {"ATAN[-1, 1]", 315, {}},
        {"ATAN[0, 0]", 0, {}},
        {"ATAN[-0.000000000000000000001, 1]", 0, {}},
        {"POW[2, 10]", 1024, {}},
        {"POW[10, 400]", std::nullopt, {"macro.non-finite"}, "The expression result is not a finite number"},
        {"POW[-8, 0.5]", std::nullopt, {"macro.non-finite"}},
        {"POW[0, -1]", std::nullopt, {"macro.non-finite"}},
        {"SIN[1, 2]", std::nullopt, {"macro.function-arity"}, "SIN does not take two arguments"},
        {"ROUND[1, 2]", std::nullopt, {"macro.function-arity"}},
        // Overflowing arithmetic.
        {"99999999999999999999*99999999999999999999*99999999999999999999*99999999999999999999*"
         "99999999999999999999*99999999999999999999*99999999999999999999*99999999999999999999*"
         "99999999999999999999*99999999999999999999*99999999999999999999*99999999999999999999*"
         "99999999999999999999*99999999999999999999*99999999999999999999*99999999999999999999",
         std::nullopt, {"macro.non-finite"}},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(std::string(c.expression));
        findings = DiagnosticList(Lang::En);
        const MacroValue v = eval("#100=" + std::string(c.expression));
        check(c, v, findings);
    }
}

TEST_F(EvalFixture, MessagesInTheListsLanguage) {
    findings = DiagnosticList(Lang::ZhHant);
    eval("#100=EXP[1000]");
    eval("#100=7 MOD 0");
    findings.lang = Lang::Ja;
    eval("#100=SIN[1, 2]");
    eval("#100=ADP[#40]");
    ASSERT_EQ(findings.records.size(), 4u);
    EXPECT_EQ(findings.records[0].message, "EXP 的結果不是有限數");
    EXPECT_EQ(findings.records[1].message, "MOD 的除數為零：控制器在這裡發出除以零的警報並停下來，之後的路徑沒有算");
    EXPECT_EQ(findings.records[2].message, "SIN は 2 つの引数を取りません");
    EXPECT_EQ(findings.records[3].message, "ADP の引数 #40 はローカル変数の範囲（1~33）外です");
}

TEST_F(EvalFixture, ExactAnglesAtQuarterTurns) {
    for (const char* expression : {"SIN[180]", "SIN[360]", "COS[90]", "COS[270]", "SIN[-180]", "COS[450]"}) {
        SCOPED_TRACE(expression);
        const MacroValue v = eval(std::string("#100=") + expression);
        ASSERT_TRUE(v.has_number());
        EXPECT_EQ(v.number, 0.0);
        EXPECT_FALSE(std::signbit(v.number));
    }
    EXPECT_EQ(eval("#100=SIN[90]"), MacroValue::of(1));
    EXPECT_EQ(eval("#100=COS[-180]"), MacroValue::of(-1));
    EXPECT_EQ(eval("#100=SIN[-90]"), MacroValue::of(-1));
}

TEST_F(EvalFixture, RoundInsideAnAddress) {
    struct Case {
        std::string_view block;
        double value;
    };
    const Case cases[] = {
        {"X[ROUND[1.23456]]", 1.235},  // linear increment 0.001
        {"Z[-ROUND[1.23456]]", -1.235},
        {"F[ROUND[1234.5]]", 1235},    // feed increment 1
        {"E[ROUND[2.5]]", 3},
        {"B[ROUND[1.23456]]", 1.23},   // rotary increment 0.01
        {"S[ROUND[2.5]]", 3},          // other letters round to whole units
        {"X[ROUND[-1.23456]]", -1.235},
        {"X[1+ROUND[1.23456]*2]", 3.47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.block));
        const MacroValue v = eval(std::string(c.block), fanuc_syntax(), true);
        ASSERT_TRUE(v.has_number());
        EXPECT_NEAR(v.number, c.value, kTolerance);
        EXPECT_TRUE(findings.empty());
    }
    // Outside an address ROUND keeps whole units whatever the word.
    const MacroValue v = eval("X[ROUND[1.23456]]", fanuc_syntax(), false);
    EXPECT_EQ(v, MacroValue::of(1));
}

TEST_F(EvalFixture, Adp) {
    enter_macro_with_x10();
    EXPECT_EQ(eval("#100=ADP[#24]"), MacroValue::of(10));
    EXPECT_EQ(eval("#100=ADP[#2]"), MacroValue::of(2));  // factor 1
    EXPECT_TRUE(findings.empty());
    EXPECT_TRUE(eval("#100=ADP[#1]").is_null());  // vacant
    EXPECT_TRUE(findings.empty());

    const EvalCase cases[] = {
        {"ADP[#0]", std::nullopt, {"macro.adp-range"},
         "The ADP argument #0 is outside the local variable range (1–33)"},
        {"ADP[#34]", std::nullopt, {"macro.adp-range"},
         "The ADP argument #34 is outside the local variable range (1–33)"},
        {"ADP[#150]", std::nullopt, {"macro.adp-range"}},
        {"ADP[5]", std::nullopt, {"macro.adp-argument"},
         "The argument to ADP must be a local variable (`ADP[#n]`, n = 1–33)"},
        {"ADP[#2.5]", std::nullopt, {"macro.adp-argument"}, "The variable number for ADP is invalid"},
        {"ADP[#[#1]]", std::nullopt, {"macro.adp-argument"}, "The variable number for ADP is invalid"},
        {"ADP[#[1/0]]", std::nullopt, {"macro.divide-by-zero"}},
        {"ADP[#24, 1]", std::nullopt, {"macro.function-arity"}, "ADP does not take two arguments"},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(std::string(c.expression));
        findings = DiagnosticList(Lang::En);
        const MacroValue v = eval("#100=" + std::string(c.expression));
        check(c, v, findings);
    }
}

TEST_F(EvalFixture, PrmWarnsOncePerRun) {
    EXPECT_TRUE(eval("#100=PRM[1420]").is_null());
    ASSERT_EQ(found_codes(findings), std::vector<std::string_view>{"macro.prm-no-data"});
    EXPECT_EQ(findings.records[0].message,
              "The program reads controller parameter PRM[1420], but there is no parameter data for this machine; "
              "treated as null. If the program's behaviour depends on it, the result cannot be trusted — provide "
              "this machine's parameters in the machine configuration");
    EXPECT_EQ(findings.records[0].severity, Severity::Warning);
    EXPECT_TRUE(prm_warned);
    EXPECT_TRUE(eval("#100=PRM[1421]").is_null());
    EXPECT_TRUE(eval("#100=PRM[1000,3]").is_null());
    EXPECT_TRUE(eval("#100=PRM[1000]/[2]").is_null());
    EXPECT_EQ(findings.records.size(), 1u);

    const EvalCase cases[] = {
        {"PRM[-1]", std::nullopt, {"macro.prm-bad-param"}, "The parameter number for PRM is invalid or null"},
        {"PRM[#1]", std::nullopt, {"macro.prm-bad-param"}},
        {"PRM[1.5]", std::nullopt, {"macro.prm-bad-param"}},
        {"PRM[1000,-3]", std::nullopt, {"macro.prm-bad-index"}, "The bit index for PRM is invalid"},
        {"PRM[1000,#1]", std::nullopt, {"macro.prm-bad-index"}, "The bit index for PRM is invalid"},
        {"PRM[1000]/[#1]", std::nullopt, {"macro.prm-bad-index"}, "The axis index for PRM is invalid"},
        {"PRM[1000]/[0.5]", std::nullopt, {"macro.prm-bad-index"}, "The axis index for PRM is invalid"},
        {"PRM[1/0]", std::nullopt, {"macro.divide-by-zero"}},
        // PRM[n]/x (no bracket) divides the read by x.
        {"PRM[1000]/2", 0, {}},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(std::string(c.expression));
        findings = DiagnosticList(Lang::En);
        const MacroValue v = eval("#100=" + std::string(c.expression));
        check(c, v, findings);
    }

    // A fresh run (prm_warned clear) warns again, with the number read.
    prm_warned = false;
    findings = DiagnosticList(Lang::Ja);
    eval("#100=PRM[7.0000001]");
    ASSERT_EQ(findings.records.size(), 1u);
    EXPECT_NE(findings.records[0].message.find("PRM[7]"), std::string::npos);
}

TEST_F(EvalFixture, NamedReadsUnderEachSyntax) {
    // Heidenhain: Q parameters never assigned are 0, with one warning per name.
    const SyntaxOptions heidenhain = heidenhain_syntax();
    EXPECT_EQ(eval("X=[Q108 + 1]", heidenhain), MacroValue::of(1));
    ASSERT_EQ(found_codes(findings), std::vector<std::string_view>{"macro.q-parameter-preset"});
    EXPECT_EQ(findings.records[0].message,
              "Q108 is filled in by the control itself (tool radius, tool length, spindle status, probing results…) "
              "— not available offline; it is computed as 0 here");
    EXPECT_EQ(eval("X=[Q108 + 2]", heidenhain), MacroValue::of(2));
    EXPECT_EQ(findings.records.size(), 1u);

    const EvalCase heidenhain_cases[] = {
        {"QL5", 0, {"macro.q-parameter-unset"},
         "QL5 is never assigned in this program — its value stays in the control (a previous program may have "
         "changed it); it is computed as 0 here"},
        {"QR150", 0, {"macro.q-parameter-unset"}},
        {"Q99", 0, {"macro.q-parameter-unset"}},
        {"Q200", 0, {"macro.q-parameter-unset"}},
        {"Q100", 0, {"macro.q-parameter-preset"}},
        {"Q199", 0, {"macro.q-parameter-preset"}},
        {"Q00000000150", 0, {"macro.q-parameter-preset"}},
        {"Q12345678901", 0, {"macro.q-parameter-unset"}},  // not a 32-bit number
        {"ABC", std::nullopt, {"macro.undeclared-variable"}},
    };
    for (const EvalCase& c : heidenhain_cases) {
        SCOPED_TRACE(std::string(c.expression));
        findings = DiagnosticList(Lang::En);
        const MacroValue v = eval("X=[" + std::string(c.expression) + "]", heidenhain);
        check(c, v, findings);
    }
    EXPECT_EQ(store.lookup_named("ql5"), MacroValue::of(0));

    // Siemens: no defaults.
    store = VariableStore();
    const EvalCase siemens_cases[] = {
        {"QL5", std::nullopt, {"macro.undeclared-variable"},
         "The variable QL5 has no value here (never declared with DEF, never assigned) — a real control raises an "
         "alarm. No value is assumed for it; the address using it is dropped"},
        {"ABC*2", 0, {"macro.undeclared-variable"}},
        {"$AA_IM", std::nullopt, {"macro.system-variable-unsupported"},
         "The system variable $AA_IM is not supported yet — it reads the control's live state, which is not "
         "available offline. The address using it is dropped, and that stretch's position and time are wrong"},
        {"1 AND 0", 0, {}},  // logical
        {"2 AND 3", 1, {}},
        {"2 OR 0", 1, {}},
        {"2 XOR 3", 0, {}},
        {"#1 XOR 3", 1, {}},
        {"NOT 0", 1, {}},
        {"NOT #1", 1, {}},
        {"NOT 2", 0, {}},
        {"(1 < 2)", 1, {}},
        {"(2 == 2.0)", 1, {}},
        {"(1 <> 1)", 0, {}},
    };
    for (const EvalCase& c : siemens_cases) {
        SCOPED_TRACE(std::string(c.expression));
        findings = DiagnosticList(Lang::En);
        const MacroValue v = eval("X=" + std::string(c.expression), siemens_syntax());
        check(c, v, findings);
    }
    EXPECT_FALSE(store.lookup_named("QL5"));

    // Defined names read their value; a name holding null reads null silently.
    store.define_named("abc", MacroValue::of(4));
    store.define_named("VACANT", MacroValue::null());
    findings = DiagnosticList(Lang::En);
    EXPECT_EQ(eval("X=Abc+1", siemens_syntax()), MacroValue::of(5));
    EXPECT_TRUE(eval("X=vacant", siemens_syntax()).is_null());
    EXPECT_TRUE(findings.empty());
}

// A machine input is named once per input and run, however it is written
// and however often it is read; so is any other system name the run cannot
// read, whose value the control's live state decides.
TEST_F(EvalFixture, MachineInputsAreNamedOncePerInput) {
    const std::string_view reads[] = {"$A_IN[3]", "$a_in[ 3 ]", "$A_IN[3]", "$A_INA[1]", "$A_DBW[4]",
                                      "$AA_IM[X]", "$AA_IM[X]"};
    for (const std::string_view read : reads) EXPECT_TRUE(eval("R1=" + std::string(read), siemens_syntax()).is_null());
    ASSERT_EQ(found_codes(findings),
              (std::vector<std::string_view>{"macro.unsupported-system-var", "macro.unsupported-system-var",
                                             "macro.unsupported-system-var", "macro.system-variable-unsupported"}));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(findings.records[i].severity, Severity::Warning);
    EXPECT_EQ(findings.records[3].severity, Severity::Error);
    std::vector<std::pair<LeftOut, std::string>> kinds;
    for (const Diagnostic& d : findings.records) kinds.emplace_back(d.left_out, d.subject);
    EXPECT_EQ(kinds, (std::vector<std::pair<LeftOut, std::string>>{{LeftOut::MachineInput, "$A_IN[3]"},
                                                                    {LeftOut::MachineInput, "$A_INA[1]"},
                                                                    {LeftOut::MachineInput, "$A_DBW[4]"},
                                                                    {LeftOut::MachineInput, "$AA_IM[X]"}}));
    EXPECT_EQ(findings.records[0].message,
              "The system variable $A_IN[3] reads a machine input, which cannot be read offline; treated as null. If "
              "the program's behaviour depends on it, the result cannot be trusted");
}

// Hand-built pools: what the parser never makes, and the guards.
class PoolFixture : public testing::Test {
protected:
    std::uint32_t push(Expr e) {
        pool.push_back(e);
        return static_cast<std::uint32_t>(pool.size() - 1);
    }
    std::uint32_t name(std::string_view n, bool dollar = false) {
        const auto start = static_cast<std::uint32_t>(text.size());
        text += n;
        return push(Expr::make_name(start, static_cast<std::uint32_t>(text.size()), dollar));
    }
    std::uint32_t constant(double v) { return push(Expr::make_constant(v)); }

    MacroValue eval(std::uint32_t node, bool heidenhain = false) {
        EvalContext context{.text = text, .store = store, .diagnostics = findings,
                            .position = SourcePos{1, 2, 7, 0}, .heidenhain_syntax = heidenhain};
        return eval_expr(pool, node, context);
    }

    std::string text;
    std::vector<Expr> pool;
    VariableStore store;
    DiagnosticList findings{Lang::En};
};

TEST_F(PoolFixture, DefinedGivesNoFindings) {
    const std::uint32_t defined_abc = push(Expr::make_unary(ExprKind::Defined, name("ABC")));
    EXPECT_EQ(eval(defined_abc), MacroValue::of(0));
    EXPECT_EQ(eval(defined_abc, true), MacroValue::of(0));
    store.define_named("abc", MacroValue::null());
    EXPECT_EQ(eval(defined_abc), MacroValue::of(0));  // declared, no value
    store.define_named("abc", MacroValue::of(1));
    EXPECT_EQ(eval(defined_abc), MacroValue::of(1));
    EXPECT_EQ(eval(push(Expr::make_unary(ExprKind::Defined, name("Q5"))), true), MacroValue::of(0));
    EXPECT_FALSE(store.lookup_named("Q5"));  // DEFINED does not set the default
    // A $ name is looked up by its name, without a finding.
    EXPECT_EQ(eval(push(Expr::make_unary(ExprKind::Defined, name("ABC", true)))), MacroValue::of(1));
    EXPECT_EQ(eval(push(Expr::make_unary(ExprKind::Defined, name("AA_IM", true)))), MacroValue::of(0));
    EXPECT_EQ(eval(push(Expr::make_unary(ExprKind::Defined, constant(3)))), MacroValue::of(1));
    const std::uint32_t vacant = push(Expr::make_unary(ExprKind::Variable, constant(1)));
    EXPECT_EQ(eval(push(Expr::make_unary(ExprKind::Defined, vacant))), MacroValue::of(0));
    EXPECT_TRUE(findings.empty());
}

TEST_F(PoolFixture, KeywordsThatAreNoFunctions) {
    const EvalCase cases[] = {
        {"MOD", std::nullopt, {"macro.not-a-function"}, "MOD is not a callable function"},
        {"IF", std::nullopt, {"macro.not-a-function"}, "IF is not a callable function"},
    };
    const std::uint32_t five = constant(5);
    check(cases[0], eval(push(Expr::make_call(OptExprId::none(), five, Keyword::Mod))), findings);
    findings = DiagnosticList(Lang::En);
    check(cases[1], eval(push(Expr::make_call(OptExprId::none(), five, Keyword::If))), findings);
}

TEST_F(PoolFixture, UndeclaredNameUnderFanucSyntax) {
    EXPECT_TRUE(eval(name("Q108")).is_null());
    ASSERT_EQ(found_codes(findings), std::vector<std::string_view>{"macro.undeclared-variable"});
    EXPECT_FALSE(store.lookup_named("Q108"));

    // The name is shown as written, invalid UTF-8 as U+FFFD.
    findings = DiagnosticList(Lang::En);
    EXPECT_TRUE(eval(name("a\xFFz")).is_null());
    ASSERT_EQ(findings.records.size(), 1u);
    EXPECT_EQ(findings.records[0].message.substr(0, 19), "The variable a\xEF\xBF\xBDz ");
}

TEST_F(PoolFixture, NodesThatYieldNullSilently) {
    const std::uint32_t text_node = push(Expr::make_text(0, 0));
    EXPECT_TRUE(eval(text_node).is_null());
    EXPECT_TRUE(eval(push(Expr::make_empty())).is_null());
    EXPECT_TRUE(eval(push(Expr::make_error())).is_null());
    EXPECT_EQ(eval(constant(2.5)), MacroValue::of(2.5));
    // A name whose span lies outside the text reads as the empty name.
    EXPECT_TRUE(eval(push(Expr::make_name(50, 60, false))).is_null());
    EXPECT_EQ(found_codes(findings), std::vector<std::string_view>{"macro.undeclared-variable"});
}

TEST_F(PoolFixture, BadIndicesAndNonFiniteConstants) {
    EXPECT_TRUE(eval(7).is_null());
    EXPECT_EQ(found_codes(findings), std::vector<std::string_view>{"macro.bad-expr"});
    EXPECT_EQ(findings.records[0].message,
              "This is a fault in the software, not in your program — please report the diagnostic code shown "
              "beside this message");
    findings = DiagnosticList(Lang::En);
    const std::uint32_t two = constant(2);
    EXPECT_EQ(eval(push(Expr::make_binary(two, 99, BinaryOp::Add))), MacroValue::of(2));
    EXPECT_TRUE(eval(push(Expr::make_unary(ExprKind::Neg, 99))).is_null());
    EXPECT_TRUE(eval(push(Expr::make_call(OptExprId::of(99), two, Keyword::Atan))).is_null() == false);
    EXPECT_TRUE(eval(push(Expr::make_call(OptExprId::none(), 99, Keyword::Adp))).is_null());
    EXPECT_EQ(findings.records.size(), 4u);
    for (const Diagnostic& d : findings.records) EXPECT_EQ(d.code, "macro.bad-expr");

    // Nothing non-finite gets through: the parser's +infinity for MAX is null here.
    findings = DiagnosticList(Lang::En);
    EXPECT_TRUE(eval(constant(std::numeric_limits<double>::infinity())).is_null());
    EXPECT_EQ(found_codes(findings), std::vector<std::string_view>{"macro.non-finite"});
}

TEST_F(PoolFixture, DeepNestingIsAFindingNotACrash) {
    std::uint32_t node = constant(1);
    for (int i = 0; i < 100000; ++i) node = push(Expr::make_unary(ExprKind::Neg, node));
    EXPECT_TRUE(eval(node).is_null());
    EXPECT_EQ(found_codes(findings), std::vector<std::string_view>{"macro.bad-expr"});

    // A node that is its own operand.
    findings = DiagnosticList(Lang::En);
    const std::uint32_t self = static_cast<std::uint32_t>(pool.size());
    push(Expr::make_binary(self, self, BinaryOp::Div));
    EXPECT_TRUE(eval(self).is_null());
    EXPECT_EQ(found_codes(findings), std::vector<std::string_view>{"macro.bad-expr"});

    // Shared operands doubling at every level: bounded work, one finding.
    findings = DiagnosticList(Lang::En);
    std::uint32_t doubled = constant(1);
    for (int i = 0; i < 200; ++i) doubled = push(Expr::make_binary(doubled, doubled, BinaryOp::Add));
    EXPECT_TRUE(eval(doubled).is_null());
    EXPECT_EQ(found_codes(findings), std::vector<std::string_view>{"macro.bad-expr"});
}

TEST(EvalLimits, DeepestParsedExpressionEvaluates) {
    // The deepest tree the parser accepts evaluates without the guard.
    const std::string text = "#100=" + std::string(Parser::kMaxExprDepth - 1, '-') + "1\n";
    Parsed parsed = parse_block(text, fanuc_syntax());
    ASSERT_TRUE(parsed.parse_findings.empty());
    ASSERT_TRUE(parsed.subject);
    VariableStore store;
    DiagnosticList findings;
    EvalContext context{.text = parsed.text, .store = store, .diagnostics = findings};
    EXPECT_EQ(eval_expr(parsed.block.exprs, *parsed.subject, context), MacroValue::of(-1));
    EXPECT_TRUE(findings.empty());

    // One level more is cut by the parser itself.
    Parsed deeper = parse_block("#100=" + std::string(Parser::kMaxExprDepth, '-') + "1\n", fanuc_syntax());
    EXPECT_FALSE(deeper.parse_findings.empty());
}

TEST(EvalArguments, EmptyAndOutOfPoolArgumentsAreNull) {
    const std::string text = "CYCLE800(1,,#5+2,\"T\")\n";
    Parser parser(text, siemens_syntax());
    const Block* block = parser.next_block();
    ASSERT_NE(block, nullptr);
    const NamedCall* call = nullptr;
    for (const BlockItem& item : block->items) {
        if (item.named_call()) call = item.named_call();
    }
    ASSERT_NE(call, nullptr);
    std::vector<std::uint32_t> nodes(block->call_args.begin() + call->args.start,
                                     block->call_args.begin() + call->args.end);
    nodes.push_back(9999);
    VariableStore store;
    DiagnosticList findings;
    EvalContext context{.text = text, .store = store, .diagnostics = findings};
    const std::vector<MacroValue> values = eval_arguments(block->exprs, nodes, context);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0], MacroValue::of(1));
    EXPECT_TRUE(values[1].is_null());
    EXPECT_EQ(values[2], MacroValue::of(2));
    EXPECT_TRUE(values[3].is_null());
    EXPECT_TRUE(values[4].is_null());
    EXPECT_TRUE(findings.empty());
}

}  // namespace
}  // namespace tarn
