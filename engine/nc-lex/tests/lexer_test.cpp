#include "tarn/lex/lexer.hpp"

#include <gtest/gtest.h>

#include "tarn/core/numbers.hpp"

#include <algorithm>
#include <bit>
#include <random>
#include <string>
#include <vector>

namespace tarn {
namespace {

enum class Opts { Fanuc, Siemens, Heidenhain };

SyntaxOptions options_for(Opts o) {
    switch (o) {
        case Opts::Fanuc: return fanuc_syntax();
        case Opts::Siemens: return siemens_syntax();
        case Opts::Heidenhain: return heidenhain_syntax();
    }
    return fanuc_syntax();
}

std::vector<Token> lex_all(Lexer& lexer) {
    std::vector<Token> out;
    while (auto token = lexer.next_token()) out.push_back(*token);
    return out;
}

// One word per token: the label, and in parentheses what tells tokens of that
// kind apart (the letter, the keyword, the body of a comment, string or
// identifier, the source of the rest).
std::string summary(std::string_view text, const std::vector<Token>& tokens) {
    std::string out;
    for (const Token& t : tokens) {
        if (!out.empty()) out += ' ';
        out += token_kind_label(t.kind);
        switch (t.kind) {
            case TokenKind::Address: out += '('; out += t.payload.letter; out += ')'; break;
            case TokenKind::Keyword: out += '('; out += keyword_name(t.payload.keyword); out += ')'; break;
            case TokenKind::Comment:
            case TokenKind::String:
            case TokenKind::Ident: out += '('; out += t.body(text); out += ')'; break;
            case TokenKind::Number:
            case TokenKind::PrintArgs:
            case TokenKind::Unknown: out += '('; out += t.source(text); out += ')'; break;
            default: break;
        }
    }
    return out;
}

std::string codes(const DiagnosticList& list) {
    std::string out;
    for (const Diagnostic& d : list.records) {
        if (!out.empty()) out += ' ';
        out += d.code;
    }
    return out;
}

struct Case {
    Opts opts;
    std::string text;
    std::string tokens;
    std::string findings;  // codes in order
};

class LexerTable : public ::testing::TestWithParam<Case> {};

TEST_P(LexerTable, TokensAndFindings) {
    const Case& c = GetParam();
    Lexer lexer(c.text, options_for(c.opts), Lang::En);
    const auto tokens = lex_all(lexer);
    EXPECT_EQ(summary(c.text, tokens), c.tokens) << c.text;
    EXPECT_EQ(codes(lexer.diagnostics()), c.findings) << c.text;
}

const Case kCases[] = {
    // Blanks inside numbers join digit runs under Fanuc, not under Heidenhain.
    {Opts::Fanuc, "N10 G01 X1 000.5;",
     "ADDRESS(N) NUMBER(10) ADDRESS(G) NUMBER(01) ADDRESS(X) NUMBER(1 000.5) EOB", ""},
    {Opts::Heidenhain, "N10 G01 X1 000.5;",
     "ADDRESS(N) NUMBER(10) ADDRESS(G) NUMBER(01) ADDRESS(X) NUMBER(1) NUMBER(000.5) COMMENT()", ""},
    {Opts::Fanuc, "X1 .5 Y2 Z", "ADDRESS(X) NUMBER(1 .5) ADDRESS(Y) NUMBER(2) ADDRESS(Z)", ""},
    {Opts::Fanuc, "X1. 5 Y2.  Z3", "ADDRESS(X) NUMBER(1. 5) ADDRESS(Y) NUMBER(2.) ADDRESS(Z) NUMBER(3)", ""},
    {Opts::Fanuc, "X1\t2\n3", "ADDRESS(X) NUMBER(1\t2) EOB NUMBER(3)", ""},
    {Opts::Fanuc, "G1\n", "ADDRESS(G) NUMBER(1) EOB", ""},
    {Opts::Fanuc, "G1", "ADDRESS(G) NUMBER(1)", ""},  // no made-up EOB at the end
    // Keywords, abbreviations and address letters.
    {Opts::Fanuc, "#1=SIN[30]", "HASH NUMBER(1) ASSIGN KEYWORD(SIN) LBRACKET NUMBER(30) RBRACKET", ""},
    {Opts::Fanuc, "#1=SI[30]", "HASH NUMBER(1) ASSIGN KEYWORD(SIN) LBRACKET NUMBER(30) RBRACKET", ""},
    {Opts::Fanuc, "#1=sq [4]", "HASH NUMBER(1) ASSIGN KEYWORD(SQRT) LBRACKET NUMBER(4) RBRACKET", ""},
    {Opts::Fanuc, "GO[1]", "ADDRESS(G) ADDRESS(O) LBRACKET NUMBER(1) RBRACKET", ""},
    {Opts::Fanuc, "SI30", "ADDRESS(S) ADDRESS(I) NUMBER(30)", ""},
    {Opts::Fanuc, "GOTO10", "KEYWORD(GOTO) NUMBER(10)", ""},
    {Opts::Fanuc, "IF[#1GT2]THEN#2=ATN[1]/RND[2]",
     "KEYWORD(IF) LBRACKET HASH NUMBER(1) KEYWORD(GT) NUMBER(2) RBRACKET KEYWORD(THEN) HASH NUMBER(2) "
     "ASSIGN KEYWORD(ATAN) LBRACKET NUMBER(1) RBRACKET SLASH KEYWORD(ROUND) LBRACKET NUMBER(2) RBRACKET",
     ""},
    {Opts::Fanuc, "XY", "ADDRESS(X) ADDRESS(Y)", ""},
    {Opts::Fanuc, "WHILEX", "ADDRESS(W) ADDRESS(H) ADDRESS(I) ADDRESS(L) ADDRESS(E) ADDRESS(X)", ""},
    // WH before '[' is WHILE, as the control displays it; not before '['.
    {Opts::Fanuc, "WH[#1LT3]DO1", "KEYWORD(WHILE) LBRACKET HASH NUMBER(1) KEYWORD(LT) NUMBER(3) RBRACKET KEYWORD(DO) NUMBER(1)",
     ""},
    {Opts::Fanuc, "wh [1]", "KEYWORD(WHILE) LBRACKET NUMBER(1) RBRACKET", ""},
    {Opts::Fanuc, "WH1", "ADDRESS(W) ADDRESS(H) NUMBER(1)", ""},
    {Opts::Fanuc, "WH", "ADDRESS(W) ADDRESS(H)", ""},
    {Opts::Fanuc, "ABCDEFGHIJ", "ADDRESS(A) ADDRESS(B) ADDRESS(C) ADDRESS(D) ADDRESS(E) ADDRESS(F) "
                                "ADDRESS(G) ADDRESS(H) ADDRESS(I) ADDRESS(J)", ""},
    // Print arguments, with nested brackets, after blanks.
    {Opts::Fanuc, "DPRNT [X#100[53]**]\n", "KEYWORD(DPRNT) PRINTARGS([X#100[53]**]) EOB", ""},
    {Opts::Fanuc, "BPRNT[A#1[4]\nX1", "KEYWORD(BPRNT) PRINTARGS([A#1[4]) EOB ADDRESS(X) NUMBER(1)",
     "lex.unterminated-print-args"},
    {Opts::Fanuc, "DPRNT X[1]", "KEYWORD(DPRNT) ADDRESS(X) LBRACKET NUMBER(1) RBRACKET", ""},
    // Comments and the block-skip slash.
    {Opts::Fanuc, "(A(B)C)X1", "COMMENT(A(B)C) ADDRESS(X) NUMBER(1)", ""},
    {Opts::Fanuc, "(ROUGH\nX1", "COMMENT(ROUGH) EOB ADDRESS(X) NUMBER(1)", "lex.unterminated-comment"},
    {Opts::Fanuc, "/N10\nN20 /M1;/X1",
     "BLOCKSKIP ADDRESS(N) NUMBER(10) EOB ADDRESS(N) NUMBER(20) SLASH ADDRESS(M) NUMBER(1) EOB BLOCKSKIP "
     "ADDRESS(X) NUMBER(1)",
     ""},
    {Opts::Fanuc, "(C)/X1", "COMMENT(C) SLASH ADDRESS(X) NUMBER(1)", ""},
    {Opts::Siemens, "X1 ; note\nY2", "ADDRESS(X) NUMBER(1) COMMENT( note) EOB ADDRESS(Y) NUMBER(2)", ""},
    // Characters whose switch is off are unknown.
    {Opts::Fanuc, ")\"^<$:_", "UNKNOWN()) UNKNOWN(\") UNKNOWN(^) UNKNOWN(<) UNKNOWN($) UNKNOWN(:) UNKNOWN(_)",
     "lex.unknown-byte lex.unknown-byte lex.unknown-byte lex.unknown-byte lex.unknown-byte lex.unknown-byte "
     "lex.unknown-byte"},
    {Opts::Fanuc, "X1*2%", "ADDRESS(X) NUMBER(1) STAR NUMBER(2) PROGDELIM", ""},
    // Identifiers and operators.
    // Siemens names begin with two letters or '_': a letter and a digit open
    // address words written without blanks; L and digits before '(' name a
    // subprogram.
    {Opts::Siemens, "R1=10 X10Y20", "ADDRESS(R) NUMBER(1) ASSIGN NUMBER(10) ADDRESS(X) NUMBER(10) ADDRESS(Y) NUMBER(20)",
     ""},
    {Opts::Siemens, "T1D1M6 g1X-170.5 m5m0",
     "ADDRESS(T) NUMBER(1) ADDRESS(D) NUMBER(1) ADDRESS(M) NUMBER(6) ADDRESS(G) NUMBER(1) ADDRESS(X) MINUS "
     "NUMBER(170.5) ADDRESS(M) NUMBER(5) ADDRESS(M) NUMBER(0)",
     ""},
    {Opts::Siemens, "CYCLE81 SUPAZ0 _N1X R1_A", "IDENT(CYCLE81) IDENT(SUPAZ0) IDENT(_N1X) ADDRESS(R) NUMBER(1) IDENT(_A)",
     ""},
    {Opts::Siemens, "Ｔ１Ｄ１", "ADDRESS(T) NUMBER(１) ADDRESS(D) NUMBER(１)", "lex.fullwidth-normalized"},
    {Opts::Siemens, "PROC L140(INT NUM)\nL140 (2) L140 L14A(",
     "IDENT(PROC) IDENT(L140) LPAREN IDENT(INT) IDENT(NUM) RPAREN EOB IDENT(L140) LPAREN NUMBER(2) RPAREN "
     "ADDRESS(L) NUMBER(140) ADDRESS(L) NUMBER(14) ADDRESS(A) LPAREN",
     ""},
    {Opts::Heidenhain, "X10Y20 L140(", "IDENT(X10Y20) ADDRESS(L) NUMBER(140) LPAREN", ""},
    {Opts::Siemens, "IF R1==2 GOTOF _M1", "IDENT(IF) ADDRESS(R) NUMBER(1) EQEQ NUMBER(2) IDENT(GOTOF) IDENT(_M1)",
     ""},
    {Opts::Siemens, "a<b<=c<>d>e>=f:$P", "ADDRESS(A) LT ADDRESS(B) LE ADDRESS(C) NE ADDRESS(D) GT ADDRESS(E) GE "
                                        "ADDRESS(F) COLON DOLLAR ADDRESS(P)", ""},
    {Opts::Siemens, "R1＜＝2", "ADDRESS(R) NUMBER(1) LE NUMBER(2)", "lex.fullwidth-normalized"},
    {Opts::Siemens, "R1<＝2", "ADDRESS(R) NUMBER(1) LE NUMBER(2)", "lex.fullwidth-normalized"},
    {Opts::Siemens, "MSG(\"hi ;x\")", "IDENT(MSG) LPAREN STRING(hi ;x) RPAREN", ""},
    {Opts::Siemens, "MSG(\"open\nX1", "IDENT(MSG) LPAREN STRING(open) EOB ADDRESS(X) NUMBER(1)",
     "lex.unterminated-string"},
    {Opts::Siemens, "X1.5", "ADDRESS(X) NUMBER(1.5)", ""},
    // Heidenhain: '.' joining letters, '^', the three outcomes of '*', '~'.
    {Opts::Heidenhain, "CYCL DEF 9.1 V.ZEIT 2", "IDENT(CYCL) IDENT(DEF) NUMBER(9.1) IDENT(V.ZEIT) NUMBER(2)", ""},
    {Opts::Heidenhain, "Q1 = 2 ^ 3 * 4", "ADDRESS(Q) NUMBER(1) ASSIGN NUMBER(2) CARET NUMBER(3) STAR NUMBER(4)",
     ""},
    // "||" joins texts in a string formula; a '|' alone is no character of
    // the language, nor "||" in the other dialects.
    {Opts::Heidenhain, "QS1 = QS2 || \".H\"", "IDENT(QS1) ASSIGN IDENT(QS2) CONCAT STRING(.H)", ""},
    {Opts::Heidenhain, "QS1 = QS2 | QS3", "IDENT(QS1) ASSIGN IDENT(QS2) UNKNOWN(|) IDENT(QS3)", "lex.unknown-byte"},
    {Opts::Siemens, "R1 || R2", "ADDRESS(R) NUMBER(1) UNKNOWN(|) UNKNOWN(|) ADDRESS(R) NUMBER(2)",
     "lex.unknown-byte lex.unknown-byte"},
    {Opts::Heidenhain, "10 * - Roughing\n11 L X+1 *\n* head",
     "NUMBER(10) COMMENT( - Roughing) EOB NUMBER(11) ADDRESS(L) ADDRESS(X) PLUS NUMBER(1) EOB COMMENT( head)",
     ""},
    {Opts::Heidenhain, "12 L X+1 * ;c", "NUMBER(12) ADDRESS(L) ADDRESS(X) PLUS NUMBER(1) COMMENT(c)", ""},
    {Opts::Heidenhain, "L X+1 ~\n  Y+2\n", "ADDRESS(L) ADDRESS(X) PLUS NUMBER(1) ADDRESS(Y) PLUS NUMBER(2) EOB", ""},
    {Opts::Heidenhain, "L X+1 ; a ~ \nY+2", "ADDRESS(L) ADDRESS(X) PLUS NUMBER(1) COMMENT( a ) ADDRESS(Y) PLUS NUMBER(2)",
     ""},
    {Opts::Heidenhain, "L X+1 ~", "ADDRESS(L) ADDRESS(X) PLUS NUMBER(1)", ""},
    {Opts::Heidenhain, "L X+1~\n  Y+2 FMAX~\r\n M3", "ADDRESS(L) ADDRESS(X) PLUS NUMBER(1) ADDRESS(Y) PLUS NUMBER(2) "
                                                    "IDENT(FMAX) ADDRESS(M) NUMBER(3)", ""},
    // A comment that opens its block goes on over the lines its '~' continues;
    // one after other items, or on a continued line, ends before the '~'.
    {Opts::Heidenhain, "1 ;wrap ~\n X100 ~\n end\n2 L", "NUMBER(1) COMMENT(wrap ~\n X100 ~\n end) EOB NUMBER(2) ADDRESS(L)",
     ""},
    {Opts::Heidenhain, "5 * note~\nX1\n;a~\nY2", "NUMBER(5) COMMENT( note~\nX1) EOB COMMENT(a~\nY2)", ""},
    {Opts::Heidenhain, "L X+1 ~\n ; a ~\n Y+2", "ADDRESS(L) ADDRESS(X) PLUS NUMBER(1) COMMENT( a ) ADDRESS(Y) PLUS NUMBER(2)",
     ""},
    {Opts::Heidenhain, "1 ;wrap ~\n", "NUMBER(1) COMMENT(wrap )", ""},
    // A line that begins with its block number is a block of its own,
    // whatever the line before ended with; a number with a point is none,
    // and so is a line that begins with a blank: it continues the line
    // before, as the control wraps a long comment.
    {Opts::Heidenhain, "3 ; approx 5 mm ~\n4 L X+100", "NUMBER(3) COMMENT( approx 5 mm ) EOB NUMBER(4) ADDRESS(L) ADDRESS(X) "
                                                      "PLUS NUMBER(100)", ""},
    {Opts::Heidenhain, "3 ;wrap ~\n X1 ~\n4\t* c", "NUMBER(3) COMMENT(wrap ~\n X1 ) EOB NUMBER(4) COMMENT( c)", ""},
    {Opts::Heidenhain, "3 ;wrap ~\n X1 ~\n  4\t* c", "NUMBER(3) COMMENT(wrap ~\n X1 ~\n  4\t* c)", ""},
    {Opts::Heidenhain, "1 ; or any later version ~\n 3 of the License ~\n 5 M30 at end\n2 L",
     "NUMBER(1) COMMENT( or any later version ~\n 3 of the License ~\n 5 M30 at end) EOB NUMBER(2) ADDRESS(L)", ""},
    {Opts::Heidenhain, "L X+1 ~\n5 L", "ADDRESS(L) ADDRESS(X) PLUS NUMBER(1) EOB NUMBER(5) ADDRESS(L)", ""},
    {Opts::Heidenhain, "L X+1 ~\n 5 L", "ADDRESS(L) ADDRESS(X) PLUS NUMBER(1) NUMBER(5) ADDRESS(L)", ""},
    {Opts::Heidenhain, "L X+1 ; a ~\r\n6\n", "ADDRESS(L) ADDRESS(X) PLUS NUMBER(1) COMMENT( a ) EOB NUMBER(6) EOB", ""},
    {Opts::Heidenhain, "CYCL DEF 9.0 ~\n9.1 V.ZEIT 2", "IDENT(CYCL) IDENT(DEF) NUMBER(9.0) NUMBER(9.1) IDENT(V.ZEIT) NUMBER(2)",
     ""},
    {Opts::Heidenhain, "1 ;a ~\n7L", "NUMBER(1) COMMENT(a ~\n7L)", ""},
    {Opts::Heidenhain, "~ X", "UNKNOWN(~) ADDRESS(X)", "lex.unknown-byte"},
    // Heidenhain syntax reads a comma between digits as the decimal point;
    // any other comma stays a comma, and Fanuc and Siemens keep theirs.
    {Opts::Heidenhain, "L X+49,000 Y-0,5 DR+0,2", "ADDRESS(L) ADDRESS(X) PLUS NUMBER(49,000) ADDRESS(Y) MINUS NUMBER(0,5) "
                                                  "IDENT(DR) PLUS NUMBER(0,2)", ""},
    {Opts::Heidenhain, "X+1,2,3", "ADDRESS(X) PLUS NUMBER(1,2) COMMA NUMBER(3)", ""},
    {Opts::Heidenhain, "Q1 = ,5 L1,Q2 L1, 3 X1,", "ADDRESS(Q) NUMBER(1) ASSIGN COMMA NUMBER(5) ADDRESS(L) NUMBER(1) COMMA ADDRESS(Q) "
                                                  "NUMBER(2) ADDRESS(L) NUMBER(1) COMMA NUMBER(3) ADDRESS(X) NUMBER(1) COMMA", ""},
    {Opts::Heidenhain, ",,\n", "COMMA COMMA EOB", ""},
    {Opts::Fanuc, "X1,5", "ADDRESS(X) NUMBER(1) COMMA NUMBER(5)", ""},
    {Opts::Siemens, "X1,5", "ADDRESS(X) NUMBER(1) COMMA NUMBER(5)", ""},
    // A value word glued to its unsigned value is the word and a number;
    // DR2 stays a word, and other names stay whole.
    {Opts::Heidenhain, "CP IPA1053.633 IZ-1.44444 DR+ F250.",
     "IDENT(CP) IDENT(IPA) NUMBER(1053.633) IDENT(IZ) MINUS NUMBER(1.44444) IDENT(DR) PLUS ADDRESS(F) NUMBER(250.)", ""},
    {Opts::Heidenhain, "DL0. dr.5 DR2+0.1 DR20 pa90 IPA",
     "IDENT(DL) NUMBER(0.) IDENT(dr) NUMBER(.5) IDENT(DR2) PLUS NUMBER(0.1) IDENT(DR) NUMBER(20) IDENT(pa) NUMBER(90) "
     "IDENT(IPA)", ""},
    {Opts::Heidenhain, "QL12 PART2 IX1A LEN5", "IDENT(QL12) IDENT(PART2) IDENT(IX1A) IDENT(LEN) NUMBER(5)", ""},
    {Opts::Siemens, "IPA1053 DL0", "IDENT(IPA1053) IDENT(DL0)", ""},
    // Numbers: a lone point, too many digits.
    {Opts::Fanuc, "X.", "ADDRESS(X) NUMBER(.)", "lex.number-no-digits"},
    {Opts::Fanuc, "X1234567890123456789012345",
     "ADDRESS(X) NUMBER(1234567890123456789012345)", "lex.number-too-long"},
    {Opts::Fanuc, "X123456789012345678901234", "ADDRESS(X) NUMBER(123456789012345678901234)", ""},
    // Full-width forms fold, with one warning per lexer.
    {Opts::Fanuc, "Ｇ０１　Ｘ１２．５", "ADDRESS(G) NUMBER(０１) ADDRESS(X) NUMBER(１２．５)", "lex.fullwidth-normalized"},
    {Opts::Fanuc, "X1２ Y３", "ADDRESS(X) NUMBER(1２) ADDRESS(Y) NUMBER(３)", "lex.fullwidth-normalized"},
    {Opts::Fanuc, "＃1＝ＳＩＮ［30］（ＡＢ）", "HASH NUMBER(1) ASSIGN KEYWORD(SIN) LBRACKET NUMBER(30) RBRACKET COMMENT(ＡＢ)",
     "lex.fullwidth-normalized"},
    {Opts::Fanuc, "(工具（φ10）)X1", "COMMENT(工具（φ10）) ADDRESS(X) NUMBER(1)", ""},
    {Opts::Siemens, "ＭＳＧ（＂ａ＂）", "IDENT(ＭＳＧ) LPAREN STRING(ａ) RPAREN", "lex.fullwidth-normalized"},
    {Opts::Fanuc, "X＠", "ADDRESS(X) UNKNOWN(＠)", "lex.fullwidth-normalized lex.unknown-byte"},
    // Unknown bytes and their display.
    {Opts::Fanuc, "\x01\xFF" "é\xC2\xA0", "UNKNOWN(\x01) UNKNOWN(\xFF) UNKNOWN(é) UNKNOWN(\xC2\xA0)",
     "lex.unknown-byte lex.unknown-byte lex.unknown-byte lex.unknown-byte"},
    {Opts::Fanuc, "X1\xE3\x80", "ADDRESS(X) NUMBER(1) UNKNOWN(\xE3) UNKNOWN(\x80)", "lex.unknown-byte lex.unknown-byte"},
    // Nothing to read.
    {Opts::Fanuc, "", "", ""},
    {Opts::Fanuc, "\xEF\xBB\xBF", "", ""},
    {Opts::Fanuc, " \t\r\x0B\x0C\x11\x7F", "", ""},
};

// Case names read "<index>_<dialect>_<the text's ASCII letters and digits>",
// e.g. "00_Fanuc_N10_G01_X1_000_5".
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    static constexpr const char* kDialects[] = {"Fanuc", "Siemens", "Heidenhain"};
    std::string name = (info.index < 10 ? "0" : "") + std::to_string(info.index);
    name += '_';
    name += kDialects[static_cast<int>(info.param.opts)];
    constexpr std::size_t kMaxText = 24;
    std::size_t kept = 0;
    bool gap = true;
    for (const char c : info.param.text) {
        if (kept == kMaxText) break;
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            if (gap) name += '_';
            name += c;
            ++kept;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LexerTable, ::testing::ValuesIn(kCases), case_name);

// Heidenhain words the control prints glued to their value, and which of the
// glued forms each splits: a value word takes digits (DR but a lone 2), FN
// and LBL take digits in a run of at most 16 characters, REP digits or a Q
// parameter in such a run.
enum class Glue { Value, Dr, Number, Rep };

struct GluedWord {
    std::string word;
    Glue glue;
};

const GluedWord kGluedWords[] = {
    {"IX", Glue::Value},  {"IY", Glue::Value},   {"IZ", Glue::Value},  {"IA", Glue::Value},  {"IB", Glue::Value},
    {"IC", Glue::Value},  {"IU", Glue::Value},   {"IV", Glue::Value},  {"IW", Glue::Value},  {"PA", Glue::Value},
    {"PR", Glue::Value},  {"IPA", Glue::Value},  {"IPR", Glue::Value}, {"DL", Glue::Value},  {"DR", Glue::Dr},
    {"FU", Glue::Value},  {"FZ", Glue::Value},   {"VC", Glue::Value},  {"MB", Glue::Value},  {"TX", Glue::Value},
    {"TY", Glue::Value},  {"TZ", Glue::Value},   {"NX", Glue::Value},  {"NY", Glue::Value},  {"NZ", Glue::Value},
    {"LEN", Glue::Value}, {"CCA", Glue::Value},  {"ROT", Glue::Value}, {"IROT", Glue::Value}, {"SCL", Glue::Value},
    {"FN", Glue::Number}, {"LBL", Glue::Number}, {"REP", Glue::Rep},
};

// What follows a word: its tokens when read apart from the word, and for
// each kind of word whether the form glued to it is read apart (or else the
// run is one name).
struct Follower {
    std::string text;
    std::string apart;
    bool value, dr, number, rep;
};

const Follower kFollowers[] = {
    {"5", "NUMBER(5)", true, true, true, true},
    {"2", "NUMBER(2)", true, false, true, true},  // DR2 is a word of its own
    {"2.", "NUMBER(2.)", true, true, true, true},
    {"0.", "NUMBER(0.)", true, true, true, true},
    {"12.5", "NUMBER(12.5)", true, true, true, true},
    {"12345678901", "NUMBER(12345678901)", true, true, true, true},
    {"12345678901234567890", "NUMBER(12345678901234567890)", true, true, false, false},
    {"5A", "NUMBER(5) ADDRESS(A)", false, false, false, false},
    {"+5", "PLUS NUMBER(5)", true, true, true, true},
    {"-1.5", "MINUS NUMBER(1.5)", true, true, true, true},
    {".5", "NUMBER(.5)", true, true, true, true},
    {"+Q5", "PLUS ADDRESS(Q) NUMBER(5)", true, true, true, true},
    {"Q5", "ADDRESS(Q) NUMBER(5)", false, false, false, true},
    {"QL5", "IDENT(QL5)", false, false, false, true},
    {"QR5", "IDENT(QR5)", false, false, false, true},
    {"QS5", "IDENT(QS5)", false, false, false, true},
    {"Q12345678901", "ADDRESS(Q) NUMBER(12345678901)", false, false, false, true},
    {"Q1234567890123", "ADDRESS(Q) NUMBER(1234567890123)", false, false, false, false},
};

bool splits(const Follower& f, Glue glue) {
    switch (glue) {
        case Glue::Value: return f.value;
        case Glue::Dr: return f.dr;
        case Glue::Number: return f.number;
        case Glue::Rep: return f.rep;
    }
    return false;
}

std::string lowered(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return text;
}

std::string lex_summary(const std::string& text, Opts opts, std::string* findings = nullptr) {
    Lexer lexer(text, options_for(opts), Lang::En);
    const std::string tokens = summary(text, lex_all(lexer));
    if (findings) *findings = codes(lexer.diagnostics());
    return tokens;
}

TEST(HeidenhainGluedWords, EveryWordGluedAndSpaced) {
    for (const GluedWord& w : kGluedWords) {
        for (const std::string& word : {w.word, lowered(w.word)}) {
            EXPECT_EQ(lex_summary(word, Opts::Heidenhain), "IDENT(" + word + ")");
            for (const Follower& f : kFollowers) {
                const std::string apart = "IDENT(" + word + ") " + f.apart;
                const std::string glued = word + f.text;
                std::string findings;
                EXPECT_EQ(lex_summary(glued, Opts::Heidenhain, &findings),
                          splits(f, w.glue) ? apart : "IDENT(" + glued + ")")
                    << glued;
                EXPECT_EQ(findings, "") << glued;
                EXPECT_EQ(lex_summary(word + " " + f.text, Opts::Heidenhain), apart) << word << ' ' << f.text;
                // Other dialects read no glued words: an alphanumeric run is one name.
                if (f.text[0] != '+' && f.text[0] != '-' && f.text[0] != '.' && f.text.find('.') == std::string::npos) {
                    EXPECT_EQ(lex_summary(glued, Opts::Siemens), "IDENT(" + glued + ")") << glued;
                }
            }
        }
    }
    // The lone-2 rule looks past the run: DR2. and DR2.5 are DR and a number.
    EXPECT_EQ(lex_summary("DR2.5 DR2 DR2+0.1 DR22", Opts::Heidenhain),
              "IDENT(DR) NUMBER(2.5) IDENT(DR2) IDENT(DR2) PLUS NUMBER(0.1) IDENT(DR) NUMBER(22)");
}

// Any address letter but Q glued to a Q, QL, QR or QS parameter (FQ10,
// ZQL3) is the letter and the parameter, in a run of at most 16 characters.
TEST(HeidenhainGluedWords, AddressGluedToQParameter) {
    for (char upper_letter = 'A'; upper_letter <= 'Z'; ++upper_letter) {
        for (const char c : {upper_letter, static_cast<char>(upper_letter + 32)}) {
            const std::string letter(1, c);
            const std::string q = c == upper_letter ? "Q" : "q";
            const std::string address = "ADDRESS(" + std::string(1, upper_letter) + ") ";
            const auto whole = [](const std::string& text) { return "IDENT(" + text + ")"; };
            const bool takes = upper_letter != 'Q';
            const std::string fourteen = "12345678901234";
            const std::string cases[][2] = {
                {letter + q + "10", takes ? address + "ADDRESS(Q) NUMBER(10)" : whole(letter + q + "10")},
                {letter + q + "L3", takes ? address + "IDENT(" + q + "L3)" : whole(letter + q + "L3")},
                {letter + q + "R3", takes ? address + "IDENT(" + q + "R3)" : whole(letter + q + "R3")},
                {letter + q + "S3", takes ? address + "IDENT(" + q + "S3)" : whole(letter + q + "S3")},
                {letter + q + fourteen, takes ? address + "ADDRESS(Q) NUMBER(" + fourteen + ")"
                                              : whole(letter + q + fourteen)},
                {letter + q + fourteen + "5", whole(letter + q + fourteen + "5")},
                {letter + q, whole(letter + q)},
                {letter + q + "5A", whole(letter + q + "5A")},
                {letter + q + q + "5", whole(letter + q + q + "5")},
                {letter + q + "+5", whole(letter + q) + " PLUS NUMBER(5)"},
                {letter + " " + q + "10", address + "ADDRESS(Q) NUMBER(10)"},
            };
            for (const auto& [text, tokens] : cases) {
                EXPECT_EQ(lex_summary(text, Opts::Heidenhain), tokens) << text;
            }
            EXPECT_EQ(lex_summary(letter + q + "10", Opts::Siemens), whole(letter + q + "10"));
        }
    }
    // A name that begins with '_' has no address letter to split off.
    EXPECT_EQ(lex_summary("_Q5 _QR2 _q10 X_Q5", Opts::Heidenhain), "IDENT(_Q5) IDENT(_QR2) IDENT(_q10) IDENT(X_Q5)");
}

TEST(Lexer, ByteOrderMarkIsSkippedButCounted) {
    const std::string text = "\xEF\xBB\xBFG1";
    Lexer lexer(text, fanuc_syntax());
    const auto tokens = lex_all(lexer);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].start, 3u);
    EXPECT_EQ(tokens[0].line, 1u);
}

TEST(Lexer, NulIsABlank) {
    const std::string text("G1\0X2\0", 7);
    Lexer lexer(text, fanuc_syntax());
    EXPECT_EQ(summary(text, lex_all(lexer)), "ADDRESS(G) NUMBER(1) ADDRESS(X) NUMBER(2)");
    EXPECT_TRUE(lexer.diagnostics().records.empty());
}

TEST(Lexer, NumberSpansAndValueWithBlanks) {
    const std::string text = "N10 G01 X1 000.5;";
    Lexer lexer(text, fanuc_syntax());
    const auto tokens = lex_all(lexer);
    ASSERT_EQ(tokens.size(), 7u);
    const Token& n = tokens[5];
    EXPECT_EQ(TextSpan({n.payload.number.int_start, n.payload.number.int_end}).view(text), "1 000");
    EXPECT_EQ(TextSpan({n.payload.number.frac_start, n.payload.number.frac_end}).view(text), "5");
    EXPECT_EQ(n.payload.number.digits, 5u);
    EXPECT_TRUE(n.payload.number.has_point);
    EXPECT_EQ(number_value(n, text), 1000.5);
}

// next_number reads what next_token would (a sign token, then the number)
// and leaves the lexer where next_token would; when it declines, it reads
// nothing that next_token then misses.
TEST(Lexer, NextNumberMatchesNextToken) {
    const char* const texts[] = {
        "5", "12.5 X1", "-5.", "+.5\n", "-.", ".", "- 5", "-X1", "--5", "-", "+", "",
        "  7 Y-1", "X1", "\n5", "1 000.5;", "-1 2", "\xEF\xBC\x95", "-\xEF\xBC\x95", "5\xEF\xBC\x95",
        "1234567890123456789012345", "3*", "5.~\n6", "-7 ~\nX1", "[1]", "5/", "-5 /1", "5\n/6",
        "1,5", "-0,25 X", "1,", "1,,5", ",5", "5\xEF\xBC\x95,5",
    };
    const auto same = [](const Token& a, const Token& b) {
        const NumberLiteral& x = a.payload.number;
        const NumberLiteral& y = b.payload.number;
        return a.kind == b.kind && a.start == b.start && a.end == b.end && a.line == b.line &&
               x.int_start == y.int_start && x.int_end == y.int_end && x.frac_start == y.frac_start &&
               x.frac_end == y.frac_end && x.digits == y.digits && x.has_point == y.has_point &&
               x.has_value == y.has_value && std::bit_cast<std::uint64_t>(x.value) == std::bit_cast<std::uint64_t>(y.value);
    };
    for (const Opts o : {Opts::Fanuc, Opts::Siemens, Opts::Heidenhain}) {
        for (const char* text : texts) {
            SCOPED_TRACE(testing::Message() << '"' << text << "\" options " << static_cast<int>(o));
            Lexer fast(text, options_for(o));
            Lexer plain(text, options_for(o));
            Token number;
            char sign = 'x';
            if (fast.next_number(number, sign)) {
                if (sign != 0) {
                    const auto t = plain.next_token();
                    ASSERT_TRUE(t);
                    EXPECT_EQ(t->kind, sign == '-' ? TokenKind::Minus : TokenKind::Plus);
                }
                const auto t = plain.next_token();
                ASSERT_TRUE(t);
                EXPECT_EQ(t->kind, TokenKind::Number);
                EXPECT_TRUE(same(number, *t));
            }
            EXPECT_EQ(fast.pos(), plain.pos());
            // The lines and a '/' (a block skip only at the block start) of
            // the tokens after tell the rest of the state.
            const std::vector<Token> rest = lex_all(fast);
            const std::vector<Token> expected = lex_all(plain);
            ASSERT_EQ(rest.size(), expected.size());
            for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_TRUE(same(rest[i], expected[i])) << i;
            EXPECT_EQ(fast.diagnostics().records.size(), plain.diagnostics().records.size());
        }
    }
}

// next_plain_word reads what next_token would (an address letter, a sign,
// a number, or a line feed) and leaves the lexer where next_token would then
// be after the blanks; when it declines, it reads nothing that next_token
// then misses.
TEST(Lexer, NextPlainWordMatchesNextToken) {
    const char* const texts[] = {
        "N10 G1 X-1.5 Y.25\nM30\n", "G01X1.Y2", "X 5", "x+.5", "X-", "X-Y", "XY1", "X1=5", "R1 =5",
        ("X1\xEF\xBC\x9D" "5"), "X\xEF\xBC\x95", "X5\xEF\xBC\x95", "X1 000.5;", "X1234567890123456789012345",
        "X.", "X-.", "X5.~\nY6", "G1 X1 ~\nY2", "  \t\rZ9\n", "X1\xE3\x80\x80Y2", "X", "X\n", "#1=5",
        "(C) X1", "/X1", "N5 X1 X2", "X1  \n", "Xa1", "X(5)", "O100\n", "\n\nX1\n \n", "X1\n/Y2 ;\n",
        "X1 /2", "X /",
    };
    const auto same = [](const Token& t, TokenKind kind, std::uint32_t start, std::uint32_t end, std::uint32_t line) {
        return t.kind == kind && t.start == start && t.end == end && t.line == line;
    };
    for (const Opts o : {Opts::Fanuc, Opts::Siemens, Opts::Heidenhain}) {
        for (const char* text : texts) {
            SCOPED_TRACE(testing::Message() << '"' << text << "\" options " << static_cast<int>(o));
            Lexer fast(text, options_for(o));
            Lexer plain(text, options_for(o));
            for (;;) {
                PlainWord word;
                const PlainWordStep step = fast.next_plain_word(word);
                if (step == PlainWordStep::None) break;
                if (step == PlainWordStep::Eob) {
                    const auto eob = plain.next_token();
                    ASSERT_TRUE(eob);
                    EXPECT_TRUE(same(*eob, TokenKind::Eob, word.letter_start, word.letter_start + 1, word.line));
                    continue;
                }
                const auto letter = plain.next_token();
                ASSERT_TRUE(letter);
                EXPECT_TRUE(same(*letter, TokenKind::Address, word.letter_start, word.letter_start + 1, word.line));
                EXPECT_EQ(letter->payload.letter, word.letter);
                if (step == PlainWordStep::Letter) continue;
                if (word.sign != 0) {
                    const auto sign = plain.next_token();
                    ASSERT_TRUE(sign);
                    EXPECT_EQ(sign->kind, word.sign == '-' ? TokenKind::Minus : TokenKind::Plus);
                }
                const auto number = plain.next_token();
                ASSERT_TRUE(number);
                const NumberLiteral& x = number->payload.number;
                const NumberLiteral& y = word.number;
                EXPECT_TRUE(same(*number, TokenKind::Number, y.int_start, y.span().end, word.number_line));
                EXPECT_TRUE(x.int_start == y.int_start && x.int_end == y.int_end && x.frac_start == y.frac_start &&
                            x.frac_end == y.frac_end && x.digits == y.digits && x.has_point == y.has_point &&
                            x.has_value == y.has_value &&
                            std::bit_cast<std::uint64_t>(x.value) == std::bit_cast<std::uint64_t>(y.value));
                if (!word.may_assign) {
                    Lexer ahead = plain;
                    const auto next = ahead.next_token();
                    EXPECT_TRUE(!next || next->kind != TokenKind::Assign);
                }
            }
            const std::vector<Token> rest = lex_all(fast);
            const std::vector<Token> expected = lex_all(plain);
            EXPECT_EQ(summary(text, rest), summary(text, expected));
            ASSERT_EQ(rest.size(), expected.size());
            for (std::size_t i = 0; i < rest.size(); ++i) {
                EXPECT_TRUE(same(rest[i], expected[i].kind, expected[i].start, expected[i].end, expected[i].line)) << i;
            }
            EXPECT_EQ(fast.pos(), plain.pos());
            ASSERT_EQ(fast.diagnostics().records.size(), plain.diagnostics().records.size());
            for (std::size_t i = 0; i < fast.diagnostics().records.size(); ++i) {
                EXPECT_EQ(fast.diagnostics().records[i].code, plain.diagnostics().records[i].code);
                EXPECT_EQ(fast.diagnostics().records[i].pos.start, plain.diagnostics().records[i].pos.start);
                EXPECT_EQ(fast.diagnostics().records[i].pos.line, plain.diagnostics().records[i].pos.line);
            }
        }
    }
}

// skip_address_lines passes only lines whose tokens are address words
// (none of them the address asked for, none opening with a number), stops at
// a line start, counts the lines it passes, and leaves the lexer reading on
// as one that read every token before; lines of nothing but address words
// are passed to the end; with inner words, names, numbers and '=' inside
// brackets and on lines led by '#' too. Random lines of a few dozen bytes
// cross the sixteen- and thirty-two-byte steps at every offset.
TEST(Lexer, SkipAddressLinesPassesOnlyAddressWords) {
    // No letter of these stands beside another or after a '.'.
    const std::vector<std::string> plain = {"G1", " X-1.5", "Y.25", "#1", "[", "]", ",", "/", "+", "-", "\t",
                                            "\r", " ", "m3 ", "N10", "Z+7", "x ", "\n", "\n", "9", "5.0"};
    const std::vector<std::string> other = {"=",  ";", "(",  ")",    "AB", "X.Y", "_", "\xEF\xBC\x95", "$", "%",
                                            "\"", "*", "~", "GOTO", "R1=", "\n5", "M98", std::string(1, '\0'), "\xE3\x80\x80"};
    // Inner words: names, numbers apart and '=' inside brackets and on lines led by '#'.
    const std::vector<std::string> inner = {"[#2 MOD 7]", "\n#1=", "[", "]", " GT0", "=", "[AB 1.E5]", "\n#", "X[#1EQ2]",
                                            "[X=5]", "IF[#1]GOTO9", "[M5]", "m", " IF", "AQ ", "Go", "-AB", "7EXAB", " 1.AB", "5EAB"};
    // The names passed outside brackets: none with a Q, none that starts with an A.
    const auto names = [](std::string_view name) {
        return name.find_first_of("Qq") == std::string_view::npos && (name.empty() || (name[0] | 0x20) != 'a');
    };
    const std::vector<TokenKind> words = {TokenKind::Address, TokenKind::Number,  TokenKind::Plus,
                                          TokenKind::Minus,   TokenKind::Comma,   TokenKind::Hash,
                                          TokenKind::LBracket, TokenKind::RBracket, TokenKind::Slash,
                                          TokenKind::BlockSkip, TokenKind::Eob};
    std::mt19937 rng(132);
    for (int round = 0; round < 4000; ++round) {
        const bool only_plain = round % 4 == 0;
        std::string text;
        const int n = static_cast<int>(rng() % (round % 8 == 0 ? 160 : 48));
        for (int i = 0; i < n; ++i) {
            const bool pick_other = !only_plain && rng() % 12 == 0;
            const bool pick_inner = round % 2 == 1 && rng() % 4 == 0;
            text += pick_other ? other[rng() % other.size()]
                    : pick_inner ? inner[rng() % inner.size()]
                                 : plain[rng() % plain.size()];
        }
        const char letter = round % 3 == 0 ? 'M' : 0;
        const bool inner_words = round % 4 != 0 && round % 3 != 2;
        const bool with_names = inner_words && round % 5 != 0;
        for (const Opts o : {Opts::Fanuc, Opts::Siemens, Opts::Heidenhain}) {
            SCOPED_TRACE(testing::Message() << '"' << text << "\" options " << static_cast<int>(o) << " letter "
                                            << (letter != 0 ? letter : '-') << " inner " << inner_words << " names "
                                            << with_names);
            Lexer skipping(text, options_for(o));
            skipping.skip_address_lines(letter, inner_words, with_names ? +names : nullptr);
            const std::uint32_t at = skipping.pos();
            ASSERT_LE(at, text.size());
            EXPECT_TRUE(at == 0 || at == text.size() || text[at - 1] == '\n');
            // (Heidenhain syntax reads a letter after digits as part of a name.)
            if (only_plain && letter == 0 && o != Opts::Heidenhain) {
                // A digit after a line's start, a blank or a '/' ends the run.
                bool number_apart = false;
                for (std::size_t i = 0; i < text.size(); ++i) {
                    const bool apart = i == 0 || std::string_view("\n \t\r/").find(text[i - 1]) != std::string_view::npos;
                    number_apart = number_apart || (apart && text[i] >= '0' && text[i] <= '9');
                }
                if (!number_apart) {
                    EXPECT_EQ(at, text.size());
                }
            }
            Lexer reading(text, options_for(o));
            std::vector<Token> after;
            // The brackets open on the token's line, and whether '#' leads it.
            std::uint32_t line = 0;
            std::uint32_t depth = 0;
            bool hash_led = false;
            while (auto t = reading.next_token()) {
                if (t->start >= at) {
                    after.push_back(*t);
                    continue;
                }
                if (t->line != line) {
                    line = t->line;
                    depth = 0;
                    hash_led = t->kind == TokenKind::Hash && (t->start == 0 || text[t->start - 1] == '\n');
                }
                if (t->kind == TokenKind::LBracket) ++depth;
                const bool inside = inner_words && (hash_led || depth > 0);
                if (t->kind == TokenKind::RBracket && depth > 0) --depth;
                EXPECT_FALSE(letter != 0 && t->source(text).find_first_of(std::string{letter, static_cast<char>(letter | 0x20)}) !=
                                                std::string_view::npos)
                    << t->start;
                if (inside) {
                    // Names, numbers, '=' and the address words; nothing that opens a comment, a
                    // string, a call's arguments or a system variable.
                    const TokenKind kinds[] = {TokenKind::Ident, TokenKind::Keyword, TokenKind::Assign,
                                               TokenKind::EqEq};
                    EXPECT_TRUE(std::find(words.begin(), words.end(), t->kind) != words.end() ||
                                std::find(std::begin(kinds), std::end(kinds), t->kind) != std::end(kinds))
                        << t->start;
                    continue;
                }
                if (with_names && (t->kind == TokenKind::Ident || t->kind == TokenKind::Keyword)) {
                    EXPECT_TRUE(names(t->source(text))) << t->start;
                    continue;
                }
                EXPECT_NE(std::find(words.begin(), words.end(), t->kind), words.end()) << t->start;
                EXPECT_FALSE(t->kind == TokenKind::Address && letter != 0 && t->payload.letter == letter) << t->start;
                // No number stands apart, as a block number does: none
                // starts with a digit after the line's start, a blank or a '/'.
                const bool apart = t->start == 0 || std::string_view("\n \t\r\v\f/").find(text[t->start - 1]) !=
                                                        std::string_view::npos;
                EXPECT_FALSE(t->kind == TokenKind::Number && apart && text[t->start] >= '0' && text[t->start] <= '9')
                    << t->start;
            }
            const std::vector<Token> rest = lex_all(skipping);
            EXPECT_EQ(summary(text, rest), summary(text, after));
            ASSERT_EQ(rest.size(), after.size());
            for (std::size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(rest[i].line, after[i].line) << i;
        }
    }
    // A long run of such lines is passed in one step, its lines counted.
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "G1 X-1.5 Y.25\r\n";
    const std::string text = lines + "R1=5\n";
    for (const Opts o : {Opts::Fanuc, Opts::Siemens, Opts::Heidenhain}) {
        Lexer skipping(text, options_for(o));
        skipping.skip_address_lines();
        EXPECT_EQ(skipping.pos(), lines.size());
        const auto next = skipping.next_token();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->line, 301u);
    }
    // With inner words: a variable's assignment and names inside brackets
    // are passed, a name outside them is not.
    const std::string macro = "#2=1001\nG1 X[#2 MOD 7] Y[#2 MOD 5] F1000.\nIF[#2GT0]GOTO9\n";
    for (const Opts o : {Opts::Fanuc, Opts::Siemens, Opts::Heidenhain}) {
        Lexer plain_words(macro, options_for(o));
        plain_words.skip_address_lines();
        EXPECT_EQ(plain_words.pos(), 0u);
        Lexer inner_words(macro, options_for(o));
        inner_words.skip_address_lines(0, true);
        EXPECT_EQ(inner_words.pos(), macro.find("IF"));
        // Names outside brackets as the caller accepts them.
        Lexer all_names(macro, options_for(o));
        all_names.skip_address_lines(0, true, [](std::string_view) { return true; });
        EXPECT_EQ(all_names.pos(), macro.size());
        Lexer no_goto(macro, options_for(o));
        no_goto.skip_address_lines(0, true, [](std::string_view name) { return name != "GOTO"; });
        EXPECT_EQ(no_goto.pos(), macro.find("IF"));
    }
}

// Plain numbers are converted without the general conversion; the value is
// the same to the last bit.
TEST(Lexer, NumberValueAsTheGeneralConversion) {
    const char* const numbers[] = {
        "0", "5.", ".5", "0.1", "49.998", "-0.000", "1100", "0.3", "2.675", "123456789012345",
        "12345678901234.5", "1.23456789012345", "1234567890123456", "9007199254740993", "0000000000000001.5",
        "000000000000000.1", "99999999999999.99", "4.35", "1e5",
    };
    for (const char* n : numbers) {
        SCOPED_TRACE(n);
        const std::string text = std::string("X") + n;
        Lexer lexer(text, fanuc_syntax());
        const auto tokens = lex_all(lexer);
        const Token* number = nullptr;
        for (const Token& t : tokens) {
            if (t.kind == TokenKind::Number) {
                number = &t;
                break;
            }
        }
        ASSERT_NE(number, nullptr);
        const std::string written(number->source(text));
        const auto value = number_value(*number, text);
        const auto general = parse_decimal("0" + written + (number->payload.number.has_point && written.back() == '.' ? "0" : ""));
        ASSERT_TRUE(value && general);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(*general)) << written;
    }
}

// Every number carries the very double number_value gives its spans (or
// none), through next_token, next_number and next_plain_word alike: plain
// numbers, the 15 digits of the exact conversion and more, blanks and
// full-width digits inside, a lone point, digits past what number_value
// converts, and 840D powers of ten (one out of range has no value).
TEST(Lexer, NumbersCarryTheirNumberValue) {
    struct Case {
        std::string text;
        SyntaxOptions options = fanuc_syntax();
    };
    const Case cases[] = {
        {"X49.998 "}, {"X0.1"}, {"X5. "}, {"X.5\n"}, {"X1100 "}, {"X2.675"}, {"X123456789012345"},
        {"X12345678901234.5 "}, {"X1234567890123456"}, {"X0000000000000001.5"}, {"X1 2.5 "}, {"X1. 5"},
        {"X\xEF\xBC\x91\xEF\xBC\x92"}, {"X3\xEF\xBC\x8E\xEF\xBC\x95"}, {"X."}, {"X-7.25"},
        {"X" + std::string(39, '9')}, {"X" + std::string(41, '1')}, {"X" + std::string(20, '1') + "." + std::string(19, '1')},
        {"X0.5EX2 ", siemens_syntax()}, {"X1EX-3", siemens_syntax()}, {"X2.5EX+1\n", siemens_syntax()},
        {"X1EX400 ", siemens_syntax()}, {"X1EX 2", siemens_syntax()}, {"X7EX0 ", siemens_syntax()},
        {"X1EX-1000", siemens_syntax()},
    };
    enum class Way { Token, Number, PlainWord };
    for (const auto& [text, options] : cases) {
        SCOPED_TRACE(text);
        for (const Way way : {Way::Token, Way::Number, Way::PlainWord}) {
            Lexer lexer(text, options);
            Token number;
            if (way == Way::Token) {
                const auto tokens = lex_all(lexer);
                std::size_t at = 1;
                while (at < tokens.size() && tokens[at].kind != TokenKind::Number) ++at;
                ASSERT_LT(at, tokens.size());
                number = tokens[at];
            } else if (way == Way::Number) {
                ASSERT_EQ(lexer.next_token()->kind, TokenKind::Address);
                char sign = 0;
                // next_number takes no full-width first digit.
                if (!lexer.next_number(number, sign)) continue;
            } else {
                PlainWord word;
                if (lexer.next_plain_word(word) != PlainWordStep::Word) continue;
                number.kind = TokenKind::Number;
                number.payload.number = word.number;
            }
            ASSERT_EQ(number.kind, TokenKind::Number);
            const NumberLiteral& literal = number.payload.number;
            const std::optional<double> value = number_value(literal, text);
            ASSERT_EQ(literal.has_value, value.has_value());
            if (value) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(literal.value), std::bit_cast<std::uint64_t>(*value));
            }
            EXPECT_EQ(literal.optional_value(), value);
        }
    }
}

// A number written with a decimal comma under Heidenhain syntax is the
// number written with a point: the same value, bit for bit, and the same
// spans but for the separator.
TEST(Lexer, DecimalCommaReadsAsThePoint) {
    for (const char* written : {"49,000", "0,001", "12,5", "0,2", "1234567,1234567", "3,14159265358979323846"}) {
        SCOPED_TRACE(written);
        std::string pointed = written;
        pointed[pointed.find(',')] = '.';
        const auto read = [](const std::string& text) {
            Lexer lexer(text, heidenhain_syntax());
            const auto tokens = lex_all(lexer);
            EXPECT_EQ(tokens.size(), 1u);
            EXPECT_TRUE(lexer.diagnostics().records.empty());
            return tokens.at(0);
        };
        const Token comma = read(written);
        const Token point = read(pointed);
        EXPECT_EQ(comma.kind, TokenKind::Number);
        EXPECT_EQ(comma.end, point.end);
        EXPECT_TRUE(comma.payload.number.has_point);
        EXPECT_EQ(comma.payload.number.frac_start, point.payload.number.frac_start);
        EXPECT_EQ(comma.payload.number.digits, point.payload.number.digits);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(comma.payload.number.value),
                  std::bit_cast<std::uint64_t>(point.payload.number.value));
        EXPECT_EQ(number_value(comma, written), number_value(point, pointed));
    }
}

TEST(Lexer, TooLongNumberKeepsItsValue) {
    const std::string text = "X1234567890123456789012345";
    Lexer lexer(text, fanuc_syntax(), Lang::En);
    const auto tokens = lex_all(lexer);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].payload.number.digits, 25u);
    EXPECT_EQ(number_value(tokens[1], text), 1234567890123456789012345.0);
    ASSERT_EQ(lexer.diagnostics().records.size(), 1u);
    const Diagnostic& d = lexer.diagnostics().records[0];
    EXPECT_EQ(d.severity, Severity::Error);
    EXPECT_EQ(d.message, "The number has 25 digits, over the limit of 24");
    EXPECT_EQ(d.pos.start, 1u);
    EXPECT_EQ(d.pos.end, text.size());
}

TEST(Lexer, FullWidthWarnsOnceOverItsThreeBytes) {
    const std::string text = "G1\nX１ Y２\nZ３";
    Lexer lexer(text, fanuc_syntax(), Lang::En);
    const auto tokens = lex_all(lexer);
    ASSERT_EQ(lexer.diagnostics().records.size(), 1u);
    const Diagnostic& d = lexer.diagnostics().records[0];
    EXPECT_EQ(d.code, "lex.fullwidth-normalized");
    EXPECT_EQ(d.severity, Severity::Warning);
    EXPECT_EQ(d.pos.start, 4u);
    EXPECT_EQ(d.pos.end, 7u);
    EXPECT_EQ(d.pos.line, 2u);
    EXPECT_EQ(number_value(tokens[4], text), 1.0);
    EXPECT_EQ(number_value(tokens[9], text), 3.0);
}

TEST(Lexer, FoldingOffLeavesFullWidthUnknown) {
    SyntaxOptions o = fanuc_syntax();
    o.fold_full_width = false;
    const std::string text = "X１";
    Lexer lexer(text, o, Lang::En);
    EXPECT_EQ(summary(text, lex_all(lexer)), "ADDRESS(X) UNKNOWN(１)");
    EXPECT_EQ(codes(lexer.diagnostics()), "lex.unknown-byte");
}

TEST(Lexer, LinesCountLineFeedsAndContinuations) {
    const std::string text = "G1\n\n  X1 ~\nY2 ; c ~\nZ3\n(a\nb";
    Lexer lexer(text, heidenhain_syntax());
    std::vector<std::uint32_t> lines;
    for (const Token& t : lex_all(lexer)) lines.push_back(t.line);
    // G 1 EOB EOB X 1 Y 2 COMMENT Z 3 EOB UNKNOWN(() A EOB B
    const std::vector<std::uint32_t> expected = {1, 1, 1, 2, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7};
    EXPECT_EQ(lines, expected);
}

TEST(Lexer, FindingsCarryTokenSpanLineAndLanguage) {
    struct Expect {
        Lang lang;
        std::string text;
        std::string message;
        Severity severity;
        std::uint32_t start, end, line;
    };
    const Expect cases[] = {
        {Lang::En, "G1\nX\x01", "Unrecognised character \u201C0x01\u201D", Severity::Warning, 4, 5, 2},
        {Lang::ZhHant, "G1\n\nX\xE2\x80\x83", "看不懂的字元「0xE2」", Severity::Warning, 5, 8, 3},
        {Lang::Ja, "é", "認識できない文字「é」", Severity::Warning, 0, 2, 1},
        {Lang::ZhHant, "X.", "小數點前後都沒有數字", Severity::Error, 1, 2, 1},
        {Lang::En, "X.", "There are no digits on either side of the decimal point", Severity::Error, 1, 2, 1},
        {Lang::Ja, "X.", "小数点の前後に数字がありません", Severity::Error, 1, 2, 1},
        {Lang::ZhHant, "X1234567890123456789012345", "數值位數 25 超過上限 24", Severity::Error, 1, 26, 1},
        {Lang::En, "DPRNT[A\n", "The DPRNT / BPRNT argument is not terminated with ']'", Severity::Warning, 5, 7, 1},
        {Lang::Ja, "DPRNT[A\n", "DPRNT / BPRNT の引数が ']' で終わっていません", Severity::Warning, 5, 7, 1},
        {Lang::ZhHant, "\n(abc", "註解未以 ')' 結束", Severity::Warning, 1, 5, 2},
        {Lang::Ja, "X1234567890123456789012345", "数値の桁数 25 が上限 24 を超えています", Severity::Error, 1, 26, 1},
        {Lang::ZhHant, "DPRNT[A\n", "DPRNT / BPRNT 的引數未以 ']' 結束", Severity::Warning, 5, 7, 1},
        {Lang::En, "\n(abc", "The comment is not terminated with ')'", Severity::Warning, 1, 5, 2},
        {Lang::Ja, "\n(abc", "コメントが ')' で終わっていません", Severity::Warning, 1, 5, 2},
        {Lang::En, "X１",
         "The program contains full-width characters, which were converted to half-width. That usually means the "
         "file was saved by a text editor \u2014 check that the coordinates and decimal points came through unchanged",
         Severity::Warning, 1, 4, 1},
        {Lang::ZhHant, "X１",
         "程式含全形字元，已自動轉為半角。這通常表示檔案被文字編輯器存過 —— 順便看一下座標與小數點有沒有被改掉",
         Severity::Warning, 1, 4, 1},
        {Lang::Ja, "X１",
         "プログラムに全角文字が含まれており、半角に変換しました。ファイルがテキストエディタで保存されたと思われます "
         "—— 座標と小数点が変わっていないか確認してください",
         Severity::Warning, 1, 4, 1},
    };
    for (const Expect& e : cases) {
        Lexer lexer(e.text, fanuc_syntax(), e.lang);
        lex_all(lexer);
        ASSERT_EQ(lexer.diagnostics().records.size(), 1u) << e.text;
        const Diagnostic& d = lexer.diagnostics().records[0];
        EXPECT_EQ(d.message, e.message);
        EXPECT_EQ(d.severity, e.severity) << e.text;
        EXPECT_EQ(d.pos.start, e.start) << e.text;
        EXPECT_EQ(d.pos.end, e.end) << e.text;
        EXPECT_EQ(d.pos.line, e.line) << e.text;
        EXPECT_EQ(d.pos.call_site, 0u);
        EXPECT_EQ(d.count, 1u);
    }
    const std::string string_cases[][2] = {
        {"字串未以 '\"' 結束（掃到行尾為止）", ""},
        {"The string is not terminated with '\"' (scanned to the end of the line)", ""},
        {"文字列が '\"' で終わっていません（行末まで読み取りました）", ""},
    };
    const Lang langs[] = {Lang::ZhHant, Lang::En, Lang::Ja};
    for (int i = 0; i < 3; ++i) {
        const std::string text = "MSG(\"ab\nX";
        Lexer lexer(text, siemens_syntax(), langs[i]);
        lex_all(lexer);
        ASSERT_EQ(lexer.diagnostics().records.size(), 1u);
        const Diagnostic& d = lexer.diagnostics().records[0];
        EXPECT_EQ(d.code, "lex.unterminated-string");
        EXPECT_EQ(d.message, string_cases[i][0]);
        EXPECT_EQ(d.pos.start, 4u);
        EXPECT_EQ(d.pos.end, 7u);
    }
}

TEST(Lexer, TakeDiagnosticsMovesTheFindingsOut) {
    Lexer lexer("X\x01", fanuc_syntax(), Lang::Ja);
    lex_all(lexer);
    DiagnosticList taken = lexer.take_diagnostics();
    EXPECT_EQ(taken.records.size(), 1u);
    EXPECT_EQ(taken.lang, Lang::Ja);
    EXPECT_TRUE(lexer.diagnostics().records.empty());
    EXPECT_EQ(lexer.diagnostics().lang, Lang::Ja);
}

TEST(Lexer, RawWordTakesProgramNames) {
    const std::string text = "CALL PGM  sub-1.h ;x\nPGM name*";
    Lexer lexer(text, heidenhain_syntax());
    ASSERT_EQ(lexer.next_token()->kind, TokenKind::Ident);
    ASSERT_EQ(lexer.next_token()->kind, TokenKind::Ident);
    EXPECT_EQ(lexer.raw_word().view(text), "sub-1.h");
    EXPECT_EQ(lexer.raw_word_no_skip().view(text), "");  // stands on the blank
    EXPECT_EQ(lexer.next_token()->kind, TokenKind::Comment);
    EXPECT_EQ(lexer.next_token()->kind, TokenKind::Eob);
    ASSERT_EQ(lexer.next_token()->kind, TokenKind::Ident);
    EXPECT_EQ(lexer.raw_word().view(text), "name");
    EXPECT_FALSE(lexer.next_token().has_value());  // the trailing '*' is dropped
    EXPECT_EQ(lexer.raw_word().view(text), "");

    // A raw word at the start of a block ends the start: a '/' after it is
    // no block skip.
    const std::string skip = "\nname /";
    Lexer after(skip, heidenhain_syntax());
    ASSERT_EQ(after.next_token()->kind, TokenKind::Eob);
    EXPECT_EQ(after.raw_word().view(skip), "name");
    EXPECT_EQ(after.next_token()->kind, TokenKind::Slash);

    // A '~' glued to the word continues the block as after a blank; any other
    // '~' belongs to the word.
    const std::string glued = "DRILLING~ \nQ1 A~B~";
    Lexer cycle(glued, heidenhain_syntax());
    EXPECT_EQ(cycle.raw_word().view(glued), "DRILLING");
    const auto q = cycle.next_token();
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->kind, TokenKind::Address);
    EXPECT_EQ(q->line, 2u);
    ASSERT_EQ(cycle.next_token()->kind, TokenKind::Number);
    EXPECT_EQ(cycle.raw_word().view(glued), "A~B");
    EXPECT_FALSE(cycle.next_token().has_value());  // the '~' that ends the text
}

TEST(Lexer, WrappedCommentCountsItsLines) {
    const std::string text = "1 ;wrap ~\n X100 ~\n end\n2 L";
    Lexer lexer(text, heidenhain_syntax());
    const auto tokens = lex_all(lexer);
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[1].line, 1u);
    EXPECT_EQ(tokens[3].line, 4u);  // the block number after it
}

TEST(Keywords, NamesLookUpAndShortForms) {
    for (std::size_t i = 0; i < kKeywordCount; ++i) {
        const auto k = static_cast<Keyword>(i);
        const auto found = lookup_keyword(keyword_name(k));
        ASSERT_TRUE(found.has_value()) << keyword_name(k);
        EXPECT_EQ(*found, k);
    }
    EXPECT_EQ(keyword_name(Keyword::If), "IF");
    EXPECT_EQ(keyword_name(Keyword::Dprnt), "DPRNT");
    EXPECT_EQ(keyword_name(Keyword::Prm), "PRM");
    EXPECT_EQ(lookup_keyword("ATN"), Keyword::Atan);
    EXPECT_EQ(lookup_keyword("RND"), Keyword::Round);
    EXPECT_EQ(lookup_keyword("SQR"), Keyword::Sqrt);
    EXPECT_FALSE(lookup_keyword("I").has_value());
    EXPECT_FALSE(lookup_keyword("sin").has_value());
    EXPECT_FALSE(lookup_keyword("GOTOX").has_value());
    EXPECT_FALSE(lookup_keyword("DPRNTX").has_value());
}

TEST(TokenKinds, DumpLabelsInOrder) {
    std::string all;
    for (std::size_t i = 0; i < kTokenKindCount; ++i) {
        all += token_kind_label(static_cast<TokenKind>(i));
        all += ' ';
    }
    EXPECT_EQ(all,
              "ADDRESS NUMBER HASH LBRACKET RBRACKET PLUS MINUS STAR SLASH ASSIGN COMMA COLON LT LE GT GE EQEQ NE "
              "CARET KEYWORD COMMENT BLOCKSKIP PROGDELIM EOB PRINTARGS LPAREN RPAREN DOLLAR STRING IDENT UNKNOWN "
              "CONCAT ");
}

// number_value on a lexed number.
std::optional<double> value_of(const std::string& text) {
    Lexer lexer(text, fanuc_syntax());
    const auto token = lexer.next_token();
    if (!token || token->kind != TokenKind::Number) return std::nullopt;
    return number_value(*token, text);
}

TEST(NumberValue, JoinsDigitSpans) {
    EXPECT_EQ(value_of("12"), 12.0);
    EXPECT_EQ(value_of("1."), 1.0);
    EXPECT_EQ(value_of(".5"), 0.5);
    EXPECT_EQ(value_of("."), 0.0);
    EXPECT_EQ(value_of("0012.2500"), 12.25);
    EXPECT_EQ(value_of("１２．５"), 12.5);
    EXPECT_EQ(value_of("1\t2 3"), 123.0);
    // "0" and 39 digits fill the 40 characters; one more digit is too many.
    EXPECT_EQ(value_of(std::string(39, '1')), 111111111111111111111111111111111111111.0);
    EXPECT_FALSE(value_of(std::string(40, '1')).has_value());
    EXPECT_FALSE(value_of(std::string(20, '1') + "." + std::string(19, '1')).has_value());
    EXPECT_TRUE(value_of(std::string(20, '1') + "." + std::string(18, '1')).has_value());
    EXPECT_FALSE(value_of(std::string(39, '1') + ".").has_value());  // no room for the point
    EXPECT_FALSE(value_of(std::string(38, '1') + ".").has_value());  // no room for the "0"
    EXPECT_EQ(value_of(std::string(37, '1') + "."), 1111111111111111111111111111111111111.0);
}

TEST(NumberValue, RefusesOtherKindsAndBadSpans) {
    const std::string text = "X12";
    Lexer lexer(text, fanuc_syntax());
    const Token address = *lexer.next_token();
    Token number = *lexer.next_token();
    EXPECT_FALSE(number_value(address, text).has_value());
    EXPECT_EQ(number_value(number, text), 12.0);
    number.payload.number.int_end = 10;
    EXPECT_FALSE(number_value(number, text).has_value());
    number.payload.number.int_start = 3;
    number.payload.number.int_end = 2;
    EXPECT_FALSE(number_value(number, text).has_value());
}

// Random bytes, biased towards the characters that steer the lexer: it must
// end, keep every span inside the text and in order, and never loop.
TEST(Lexer, RobustOnRandomBytes) {
    const std::vector<std::string> pieces = {
        "\n", "(", ")", "[", "]", "\"", "~", "*", ";", ".", " ", "\t", "\r", "#", "/", "=", "<", ">",
        "0", "7", "X", "g", "_", "DPRNT", "SI", "GOTO", "\xEF\xBC", "\xEF\xBC\x88", "\xEF\xBC\x90",
        "\xEF\xBD\x9E", "\xE3\x80\x80", "\xE3\x80", "\xEF\xBB\xBF", std::string(1, '\0'), "\xFF", "\xC2", "\x7F", "^", "$"};
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 64);
        for (int i = 0; i < n; ++i) {
            if (rng() % 3 == 0) {
                text += static_cast<char>(rng() & 0xFF);
            } else {
                text += pieces[rng() % pieces.size()];
            }
        }
        for (Opts o : {Opts::Fanuc, Opts::Siemens, Opts::Heidenhain}) {
            Lexer lexer(text, options_for(o));
            std::uint32_t previous_end = 0;
            std::uint32_t previous_line = 1;
            std::size_t count = 0;
            while (auto token = lexer.next_token()) {
                ASSERT_LE(token->start, token->end);
                ASSERT_LE(token->end, text.size());
                ASSERT_LT(token->start, token->end) << "every token takes a byte";
                ASSERT_GE(token->start, previous_end);
                ASSERT_GE(token->line, previous_line);
                if (token->kind == TokenKind::Number) number_value(*token, text);
                previous_end = token->end;
                previous_line = token->line;
                ASSERT_LE(++count, text.size());
            }
            EXPECT_LE(lexer.pos(), text.size());
            for (const Diagnostic& d : lexer.diagnostics().records) {
                EXPECT_LE(d.pos.start, d.pos.end);
                EXPECT_LE(d.pos.end, text.size());
            }
        }
    }
}

}  // namespace
}  // namespace tarn
