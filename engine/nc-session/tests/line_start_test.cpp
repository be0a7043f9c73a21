// What begins a line (a block number, a HEIDENHAIN '*' structure line, a
// ';' comment, a '/' block skip, a label) is read the same whatever blanks
// stand before it: blanks, tabs, the NUL padding a serial link leaves, and a
// carriage return. Each dialect's program with every line so led times as
// the plain one, with the same findings on the same lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_fixture.hpp"
#include "tarn/session/program_set.hpp"

namespace tarn {
// A namespace of its own: the tests are compiled as one unity source.
namespace line_start {

struct DialectProgram {
    ControllerFamily family;
    std::string text;
};

const DialectProgram kPrograms[] = {
    {ControllerFamily::Fanuc,
     "%\nO1000 (LINE FORMS)\nN10 G90 G54 G17\n(COMMENT LINE X500)\nN20 T1 M6\n/N30 G0 X200. Y0\nN40 S3000 M3\n"
     "G0 X0 Y0 Z5.\nN50 G1 Z-2. F200\n#1=50.\nG1 X#1 F500\nN60 G0 Z50.\nM30\n%\n"},
    {ControllerFamily::Siemens,
     "; LINE FORMS X500\nN10 G90 G54 G17\nT1 D1 M6\n/N30 G0 X200 Y0\nS3000 M3\nG0 X0 Y0 Z5\nSTART:\n"
     "N50 G1 Z-2 F200\nR1=R1+1\nX50 F500\nG0 X0\nIF R1<2 GOTOB START\nN60 G0 Z50\nM30\n"},
    {ControllerFamily::Heidenhain,
     "0 BEGIN PGM FORMS MM\n1 * - T954 | MILL D10 / DM=10 L X+500 F10\n2 ; COMMENT L X+500\n"
     "3 TOOL CALL 1 Z S3000\n/4 L X+200 Y+0 FMAX\n5 L Z+5 R0 FMAX M3\n6 LBL 1\n7 L Z-2 F200\n8 L X+50 F500\n"
     "9 L X+0 FMAX\n10 LBL 0\n11 CALL LBL 1 REP1\n12 L Z+50 FMAX\n13 END PGM FORMS MM\n14 L X+100 F500\n"},
};

std::string led(std::string_view text, std::string_view lead) {
    std::string out(lead);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == '\n' && i + 1 < text.size()) out += lead;
    }
    return out;
}

std::string shown(std::string_view bytes) {
    std::string out;
    for (char c : bytes) out += c == '\0' ? "\\0" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : std::string(1, c);
    return out;
}

// The total and every finding with its line.
std::vector<std::string> reading_of(const DialectProgram& program, const std::string& text) {
    Session s;
    EXPECT_TRUE(s.set_machine(testing::fixture_machine()).ok());
    s.set_controller(program.family);
    const Analysis& a = testing::run(s, text);
    std::vector<std::string> out = {std::to_string(a.total_seconds)};
    for (const Diagnostic& d : a.diagnostics.records) {
        // A carriage return inside a line of a text of line feeds is said
        // once, as what it is; it changes nothing else.
        if (d.code == "lex.cr-inside-line") continue;
        out.push_back(std::to_string(d.pos.line) + " " + std::string(d.code));
    }
    return out;
}

TEST(LineStart, BlanksPaddingAndCarriageReturnsBeforeEveryLineFormReadAsThePlainFile) {
    const std::string kLeads[] = {" ", "\t", std::string(1, '\0'), std::string(3, '\0'), "\r", std::string("\0\r", 2)};
    for (const DialectProgram& program : kPrograms) {
        SCOPED_TRACE(family_key(program.family));
        const std::vector<std::string> plain = reading_of(program, program.text);
        ASSERT_GT(std::stod(plain[0]), 0.0);
        for (const std::string& lead : kLeads) {
            SCOPED_TRACE(shown(lead));
            EXPECT_EQ(reading_of(program, led(program.text, lead)), plain);
        }
    }
}

}  // namespace line_start
}  // namespace tarn
