// What a set learns of each file comes from the reading the run makes of
// it: every call form of the three dialects, however it is written, makes
// the set call the file the run calls; NUL bytes and other padding change
// nothing a set says or times; a subprogram saved under its number is found
// by it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tarn/session/controller.hpp"
#include "tarn/session/dialect_signs.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/session.hpp"
#include "tarn/test/program_sets.hpp"

namespace tarn {
namespace set_reading {

using test::Piece;

struct Outcome {
    bool ran = false;
    double seconds = 0.0;
    bool errors = false;
    std::multiset<std::string> codes;
    std::string note;
};

Outcome run_set(ProgramSet& set) {
    const ProgramSetMode mode = set.arrange(std::nullopt, std::nullopt);
    Session session;
    session.set_controller(set.family());
    Outcome out;
    out.note = program_set_note(set, mode, Lang::En);
    const Result<ProgramSetRun> result = set.run(session, mode, std::nullopt, RunOutputs{});
    if (!result.ok()) return out;
    const Analysis& analysis = *session.last_analysis();
    out.ran = true;
    out.seconds = analysis.total_seconds;
    out.errors = analysis.error_count > 0;
    for (const Diagnostic& d : analysis.diagnostics.records) out.codes.insert(std::string(d.code));
    return out;
}

Outcome run_pieces(const std::vector<Piece>& files) {
    std::vector<std::string> names;
    for (const Piece& file : files) names.push_back(file.name);
    const ControllerFamily family = program_family(ControllerFamily::None, names);
    ProgramSet set(family);
    for (const Piece& file : files) {
        set.add(file.name, file.text, file_family(ControllerFamily::None, file.name, file.text, family));
    }
    return run_set(set);
}

// The ways a file is written that say nothing of what it is.
enum class Dress { Plain, Bom, CrLf, NulAround, ThousandNulsAround, NulAtLineStarts, Latin1Comment };
constexpr Dress kDresses[] = {Dress::Plain,         Dress::Bom, Dress::CrLf, Dress::NulAround, Dress::ThousandNulsAround,
                              Dress::NulAtLineStarts, Dress::Latin1Comment};

std::string dressed(std::string text, Dress dress, ControllerFamily family) {
    switch (dress) {
        case Dress::Plain: return text;
        case Dress::Bom: return "\xEF\xBB\xBF" + text;
        case Dress::CrLf: {
            std::string out;
            for (const char c : text) {
                if (c == '\n') out.push_back('\r');
                out.push_back(c);
            }
            return out;
        }
        case Dress::NulAround: return std::string(1, '\0') + text + std::string(1, '\0');
        case Dress::ThousandNulsAround: return std::string(1000, '\0') + text + std::string(1000, '\0');
        case Dress::NulAtLineStarts: {
            std::string out(1, '\0');
            for (const char c : text) {
                out.push_back(c);
                if (c == '\n') out.push_back('\0');
            }
            return out;
        }
        case Dress::Latin1Comment: {
            const std::string comment =
                family == ControllerFamily::Fanuc ? "(FR\xC4SEN AU\xDF" "EN)\n" : "; Fr\xE4sen der Au\xDF" "enkontur\n";
            const std::size_t first = text.find('\n');
            return first == std::string::npos ? text + "\n" + comment : text.insert(first + 1, comment);
        }
    }
    return text;
}

// The start and the end of a main program of each dialect, around its calls.
struct MainFrame {
    std::string head;
    std::string tail;
};
MainFrame main_frame(ControllerFamily family) {
    switch (family) {
        case ControllerFamily::Fanuc: return {"O0001\nG90 G0 X0. Y0. Z0.\n", "G0 Z10.\nM30\n"};
        case ControllerFamily::Heidenhain:
            return {"0 BEGIN PGM MAIN MM\nL X+0 Y+0 Z+0 FMAX\n", "L Z+10 FMAX\n99 END PGM MAIN MM\n"};
        default: return {"G90 G0 X0 Y0 Z0\n", "G0 Z10\nM30\n"};
    }
}

// Every call form of the three dialects, packed and spaced: the set calls
// the subprogram file the run calls, and the set times as the program with
// the subprogram written out where it is called.
TEST(SetReading, EveryCallFormCallsTheFileTheRunCalls) {
    const std::string fanuc_body = "G1 X100. F1000.\nG0 X0.\n";
    const std::string siemens_body = "G1 X100 F1000\nG0 X0\n";
    const std::string heidenhain_body = "L X+100 F1000\nL X+0 FMAX\n";
    struct Case {
        ControllerFamily family;
        const char* call;
        const char* sub_name;
        std::string sub_text;
        int passes;
        const char* call_name = nullptr;  // what the set reads the call as, when not the usual
    };
    const std::string o_sub = "O1000\n" + fanuc_body + "M99\n";
    const std::string bare_sub = fanuc_body + "M99\n";
    const std::string spf = siemens_body + "M17\n";
    const std::string proc = "PROC PART_A\n" + siemens_body + "RET\n";
    const std::string h_sub = "0 BEGIN PGM SUB1 MM\n" + heidenhain_body + "99 END PGM SUB1 MM\n";
    const Case cases[] = {
        {ControllerFamily::Fanuc, "M98 P1000", "O1000.nc", o_sub, 1},
        {ControllerFamily::Fanuc, "M98P1000", "O1000.nc", o_sub, 1},
        {ControllerFamily::Fanuc, "N10 M98 P1000 L2", "O1000.nc", o_sub, 2},
        {ControllerFamily::Fanuc, "N10M98P1000L2", "O1000.nc", o_sub, 2},
        {ControllerFamily::Fanuc, "G65 P1000", "O1000.nc", o_sub, 1},
        {ControllerFamily::Fanuc, "G65P1000", "O1000.nc", o_sub, 1},
        {ControllerFamily::Fanuc, "M198 P1000", "O1000.nc", o_sub, 1},
        {ControllerFamily::Fanuc, "M98 P1000", "holder.nc", o_sub, 1},
        // Its O number alone names a file that needs no expansion of its own.
        {ControllerFamily::Fanuc, "M98 P1000", "holder.nc", "O1000\n" + fanuc_body, 1},
        // A subprogram saved under its number, with no O line.
        {ControllerFamily::Fanuc, "M98 P1000", "1000.nc", bare_sub, 1},
        {ControllerFamily::Fanuc, "M98P1000L2", "1000", bare_sub, 2},
        {ControllerFamily::Fanuc, "G65 P1000", "1000.nc", bare_sub, 1},
        {ControllerFamily::Fanuc, "M198 P1000", "1000.nc", bare_sub, 1},
        {ControllerFamily::Fanuc, "M98 P1000", "O1000.nc", bare_sub, 1},
        {ControllerFamily::Fanuc, "M198P1000", "O1000.NC", bare_sub, 1},
        // A P that names a loaded program calls it; only otherwise do its
        // leading digits count the passes.
        {ControllerFamily::Fanuc, "M98 P12345", "O12345.nc", "O12345\n" + fanuc_body + "M99\n", 1, "12345|2345"},
        {ControllerFamily::Fanuc, "M98 P10001", "O10001.nc", "O10001\n" + fanuc_body + "M99\n", 1, "10001|1"},
        {ControllerFamily::Fanuc, "M98 P31000", "O1000.nc", o_sub, 3, "31000|1000"},
        {ControllerFamily::Fanuc, "M98 P31000", "O31000.nc", "O31000\n" + fanuc_body + "M99\n", 1, "31000|1000"},
        {ControllerFamily::Siemens, "SUB1", "SUB1.SPF", spf, 1},
        {ControllerFamily::Siemens, "N40 SUB1", "SUB1.SPF", spf, 1},
        {ControllerFamily::Siemens, "CALL SUB1", "SUB1.SPF", spf, 1},
        {ControllerFamily::Siemens, "PCALL SUB1", "SUB1.SPF", spf, 1},
        {ControllerFamily::Siemens, "EXTCALL \"SUB1\"", "SUB1.SPF", spf, 1},
        {ControllerFamily::Siemens, "EXTCALL (\"SUB1\")", "_N_SUB1_SPF.SPF", spf, 1},
        {ControllerFamily::Siemens, "PART_A", "PART_A.SPF", proc, 1},
        // A call through a text variable reaches what the variable holds.
        {ControllerFamily::Siemens, "PRG=\"SUB1\"\nCALL PRG", "SUB1.SPF", spf, 1},
        // A stub whose body moves nothing is a program all the same.
        {ControllerFamily::Siemens, "L140(3)", "L140.SPF", "PROC L140(INT NUM)\nRET\n", 0, "L140"},
        {ControllerFamily::Siemens, "SUB1", "SUB1.SPF", "PROC SUB1\nR1=5\nRET\n", 0},
        {ControllerFamily::Siemens, "N40 PART_A", "other.spf", proc, 1},
        {ControllerFamily::Siemens, "L10", "L10.SPF", spf, 1},
        {ControllerFamily::Siemens, "N40 L10", "L10.SPF", spf, 1},
        {ControllerFamily::Siemens, "L10 P2", "L10.SPF", spf, 2},
        {ControllerFamily::Siemens, "L10P2", "L10.SPF", spf, 2},
        {ControllerFamily::Siemens, "N40 L10P2", "L10.SPF", spf, 2},
        {ControllerFamily::Siemens, "N40L10P2", "L10.SPF", spf, 2},
        {ControllerFamily::Siemens, "G0X0L10", "L10.SPF", spf, 1},
        {ControllerFamily::Siemens, "G0 X0 L10", "L10.SPF", spf, 1},
        {ControllerFamily::Heidenhain, "CALL PGM SUB1.H", "SUB1.H", h_sub, 1},
        {ControllerFamily::Heidenhain, "5 CALL PGM SUB1", "SUB1.H", h_sub, 1},
    };
    for (const Case& c : cases) {
        const bool heidenhain = c.family == ControllerFamily::Heidenhain;
        const auto [head, tail] = main_frame(c.family);
        const std::string& body = c.family == ControllerFamily::Fanuc ? fanuc_body
                                  : heidenhain                        ? heidenhain_body
                                                                      : siemens_body;
        std::string inline_body;
        for (int k = 0; k < c.passes; ++k) inline_body += body;
        ProgramSet whole_set(c.family);
        whole_set.add("main", head + inline_body + tail);
        const Outcome whole = run_set(whole_set);
        ASSERT_TRUE(whole.ran);
        ASSERT_FALSE(whole.errors) << c.call;
        for (const Dress dress : kDresses) {
            SCOPED_TRACE(std::string(c.call) + " / " + c.sub_name + " / dress " +
                         std::to_string(static_cast<int>(dress)));
            ProgramSet set(c.family);
            set.add("main", dressed(head + c.call + "\n" + tail, dress, c.family));
            set.add(c.sub_name, dressed(c.sub_text, dress, c.family));
            // The set's calls of the main program reach the subprogram file
            // (by a name it was read with, or by the O number it holds, read
            // once a file calls).
            const ProgramSetFile& main = set.files()[0];
            const ProgramSetFile& sub = set.files()[1];
            // "12345|2345" calls either.
            const auto reaches = [&](const std::string& name) {
                const std::string first = name.substr(0, name.find('|'));
                const std::string second = name.find('|') == std::string::npos ? first : name.substr(name.find('|') + 1);
                return std::find(sub.names.begin(), sub.names.end(), first) != sub.names.end() ||
                       std::find(sub.names.begin(), sub.names.end(), second) != sub.names.end();
            };
            EXPECT_TRUE(sub.held_unread || std::any_of(main.calls.begin(), main.calls.end(), reaches));
            EXPECT_EQ(main.calls, (std::vector<std::string>{c.call_name != nullptr ? c.call_name
                                                            : c.family == ControllerFamily::Fanuc ? "1000"
                                                            : std::string(c.sub_name).starts_with("L10") ? "L10"
                                                            : heidenhain ? (std::string(c.call).find(".H") != std::string::npos ? "SUB1.H" : "SUB1")
                                                            : std::string(c.call).find("PART_A") != std::string::npos ? "PART_A"
                                                                                                          : "SUB1"}));
            EXPECT_EQ(set.called_files(), (std::vector<bool>{false, true}));
            EXPECT_EQ(set.unreached_files(ProgramSetMode::Program), (std::vector<bool>{false, false}));
            const Outcome pieces = run_set(set);
            ASSERT_TRUE(pieces.ran);
            EXPECT_NEAR(pieces.seconds, whole.seconds, 1e-6);
            EXPECT_FALSE(pieces.errors);
            EXPECT_EQ(pieces.codes.count("set.file-not-called") + pieces.codes.count("set.not-a-program"), 0u);
            EXPECT_EQ(pieces.note.find("Nothing calls"), std::string::npos) << pieces.note;
        }
    }
}

// Every call form the run knows, with the files it might reach loaded
// beside the main program: the set calls exactly the files the run runs
// (each file moves a length of its own, so the time tells which ran), and
// times as the same set with what runs written out where it runs.
TEST(SetReading, SetCallsTheFilesTheRunRuns) {
    using F = ControllerFamily;
    const auto fanuc_moves = [](int x) { return "G1 X" + std::to_string(x) + ". F1000.\nG0 X0.\n"; };
    const auto fanuc_sub = [&](int number, int x) { return "O" + std::to_string(number) + "\n" + fanuc_moves(x) + "M99\n"; };
    const auto siemens_moves = [](int x) { return "G1 X" + std::to_string(x) + " F1000\nG0 X0\n"; };
    const auto spf = [&](int x) { return siemens_moves(x) + "M17\n"; };
    const auto h_moves = [](int x) { return "L X+" + std::to_string(x) + " F1000\nL X+0 FMAX\n"; };
    const auto h_sub = [&](const std::string& name, int x) {
        return "0 BEGIN PGM " + name + " MM\n" + h_moves(x) + "99 END PGM " + name + " MM\n";
    };
    const auto times = [](const std::string& text, int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += text;
        return out;
    };
    struct File {
        std::string name;
        std::string text;
    };
    struct Case {
        F family;
        std::string call;               // the main program's calling lines
        std::vector<File> files;        // the files beside it
        std::vector<bool> runs;         // per file: the run runs it
        std::string written_out;        // the calling lines with what runs written out
    };
    const std::vector<Case> cases = {
        // Fanuc: M98, with L, with a P of more than four digits.
        {F::Fanuc, "M98 P1000", {{"O1000.nc", fanuc_sub(1000, 100)}, {"O2000.nc", fanuc_sub(2000, 200)}}, {true, false},
         fanuc_moves(100)},
        {F::Fanuc, "M98 P1000 L2", {{"O1000.nc", fanuc_sub(1000, 100)}, {"O2000.nc", fanuc_sub(2000, 200)}},
         {true, false}, times(fanuc_moves(100), 2)},
        {F::Fanuc, "M98 P12345", {{"O12345.nc", fanuc_sub(12345, 300)}, {"O2345.nc", fanuc_sub(2345, 400)}},
         {true, false}, fanuc_moves(300)},
        {F::Fanuc, "M98 P12345", {{"O2345.nc", fanuc_sub(2345, 400)}, {"O2000.nc", fanuc_sub(2000, 200)}},
         {true, false}, fanuc_moves(400)},
        {F::Fanuc, "M98 P31000", {{"O1000.nc", fanuc_sub(1000, 100)}, {"O2000.nc", fanuc_sub(2000, 200)}},
         {true, false}, times(fanuc_moves(100), 3)},
        {F::Fanuc, "M98 P31000", {{"O31000.nc", fanuc_sub(31000, 300)}, {"O1000.nc", fanuc_sub(1000, 100)}},
         {true, false}, fanuc_moves(300)},
        {F::Fanuc, "M98 P31000 L2", {{"O31000.nc", fanuc_sub(31000, 300)}, {"O1000.nc", fanuc_sub(1000, 100)}},
         {true, false}, times(fanuc_moves(300), 2)},
        {F::Fanuc, "M98 P10001", {{"O10001.nc", fanuc_sub(10001, 300)}, {"O2000.nc", fanuc_sub(2000, 200)}},
         {true, false}, fanuc_moves(300)},
        // A P that names no program calls nothing.
        {F::Fanuc, "M98 P12.5", {{"O12.nc", fanuc_sub(12, 100)}, {"O13.nc", fanuc_sub(13, 200)}}, {false, false},
         "M98 P12.5\n"},
        // G65, G66, M198.
        {F::Fanuc, "G65 P1000 A1.", {{"O1000.nc", fanuc_sub(1000, 100)}, {"O2000.nc", fanuc_sub(2000, 200)}},
         {true, false}, fanuc_moves(100)},
        {F::Fanuc, "G65 P1000 L2", {{"O1000.nc", fanuc_sub(1000, 100)}, {"O2000.nc", fanuc_sub(2000, 200)}},
         {true, false}, times(fanuc_moves(100), 2)},
        // G65 reads no passes from P: O31000 is missing, O1000 not run.
        {F::Fanuc, "G65 P31000", {{"O1000.nc", fanuc_sub(1000, 100)}, {"O2000.nc", fanuc_sub(2000, 200)}},
         {false, false}, "G65 P31000\n"},
        {F::Fanuc, "G66 P1000\nG1 X10. F1000.\nG67", {{"O1000.nc", fanuc_sub(1000, 100)}, {"O2000.nc", fanuc_sub(2000, 200)}},
         {true, false}, "G1 X10. F1000.\n" + fanuc_moves(100)},
        {F::Fanuc, "M198 P1000", {{"O1000.nc", fanuc_sub(1000, 100)}, {"O2000.nc", fanuc_sub(2000, 200)}},
         {true, false}, fanuc_moves(100)},
        {F::Fanuc, "M198 P1000", {{"1000.nc", fanuc_moves(100) + "M99\n"}, {"2000.nc", fanuc_moves(200) + "M99\n"}},
         {true, false}, fanuc_moves(100)},
        // Siemens: a name, CALL (through a text variable too), PCALL,
        // EXTCALL, MCALL, L numbers, a section of a subprogram.
        {F::Siemens, "SUB1", {{"SUB1.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {true, false}, siemens_moves(100)},
        {F::Siemens, "CALL SUB1", {{"SUB1.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {true, false}, siemens_moves(100)},
        {F::Siemens, "CALL \"SUB1\"", {{"SUB1.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {true, false},
         siemens_moves(100)},
        {F::Siemens, "PRG=\"SUB1\"\nCALL PRG", {{"SUB1.SPF", spf(100)}, {"PRG.SPF", spf(200)}}, {true, false},
         siemens_moves(100)},
        // A name joined with "<<": written numbers are read from the text;
        // a parameter's value only the run knows, so any file may be called.
        {F::Siemens, "CALL \"SUB\"<<1", {{"SUB1.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {true, false},
         siemens_moves(100)},
        {F::Siemens, "PRG=\"SU\" << \"B\"<<2\nCALL PRG", {{"SUB1.SPF", spf(100)}, {"SUB2.SPF", spf(200)}},
         {false, true}, siemens_moves(200)},
        {F::Siemens, "R1=2\nCALL \"SUB\"<<R1", {{"SUB2.SPF", spf(200)}}, {true}, "R1=2\n" + siemens_moves(200)},
        {F::Siemens, "R1=1\nPRG=\"SUB\"<<(R1+1)<<\".SPF\"\nCALL PRG", {{"SUB2.SPF", spf(200)}}, {true},
         "R1=1\n" + siemens_moves(200)},
        {F::Siemens, "PCALL SUB1", {{"SUB1.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {true, false}, siemens_moves(100)},
        {F::Siemens, "EXTCALL \"SUB1\"", {{"SUB1.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {true, false},
         siemens_moves(100)},
        {F::Siemens, "MCALL SUB1\nG1 X10 F1000\nMCALL", {{"SUB1.SPF", spf(100)}, {"SUB2.SPF", spf(200)}},
         {true, false}, "G1 X10 F1000\n" + siemens_moves(100)},
        {F::Siemens, "L10", {{"L10.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {true, false}, siemens_moves(100)},
        {F::Siemens, "MCALL L10\nG1 X10 F1000\nMCALL", {{"L10.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {true, false},
         "G1 X10 F1000\n" + siemens_moves(100)},
        // A section of the program itself reaches no file.
        {F::Siemens, "START: G1 X10 F1000\nBACK: G0 X0\nCALL BLOCK START TO BACK",
         {{"SUB1.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {false, false}, times("G1 X10 F1000\nG0 X0\n", 2)},
        {F::Siemens, "L10 P2", {{"L10.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {true, false},
         times(siemens_moves(100), 2)},
        {F::Siemens, "CALL SUB1", {{"other.spf", "PROC SUB1\n" + siemens_moves(100) + "RET\n"}, {"SUB2.SPF", spf(200)}},
         {true, false}, siemens_moves(100)},
        // A block of several names calls the first that is loaded, else its L.
        {F::Siemens, "SUB1 SUB2", {{"SUB1.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {true, false}, siemens_moves(100)},
        {F::Siemens, "SUB3 L10", {{"L10.SPF", spf(100)}, {"SUB2.SPF", spf(200)}}, {true, false}, siemens_moves(100)},
        {F::Siemens, "CALL SUB1 BLOCK START TO BACK",
         {{"SUB1.SPF", "START: G1 X100 F1000\nBACK: G0 X0\n" + siemens_moves(300) + "M17\n"}, {"SUB2.SPF", spf(200)}},
         {true, false}, siemens_moves(100)},
        // HEIDENHAIN: CALL PGM with and without the extension.
        {F::Heidenhain, "CALL PGM SUB1.H", {{"SUB1.H", h_sub("SUB1", 100)}, {"SUB2.H", h_sub("SUB2", 200)}},
         {true, false}, h_moves(100)},
        {F::Heidenhain, "CALL PGM SUB1", {{"SUB1.H", h_sub("SUB1", 100)}, {"SUB2.H", h_sub("SUB2", 200)}},
         {true, false}, h_moves(100)},
        {F::Heidenhain, "CALL PGM \"TNC:\\PARTS\\SUB1.H\"", {{"SUB1.H", h_sub("SUB1", 100)}, {"SUB2.H", h_sub("SUB2", 200)}},
         {true, false}, h_moves(100)},
        // A QS parameter names the program by its text: assigned, declared,
        // copied, or joined by a string formula.
        {F::Heidenhain, "QS10 = \"SUB1.H\"\nCALL PGM QS10", {{"SUB1.H", h_sub("SUB1", 100)}, {"SUB2.H", h_sub("SUB2", 200)}},
         {true, false}, "QS10 = \"SUB1.H\"\n" + h_moves(100)},
        {F::Heidenhain, "DECLARE STRING QS10 = \"SUB2\"\nCALL PGM QS10",
         {{"SUB1.H", h_sub("SUB1", 100)}, {"SUB2.H", h_sub("SUB2", 200)}}, {false, true},
         "DECLARE STRING QS10 = \"SUB2\"\n" + h_moves(200)},
        {F::Heidenhain, "QS1 = \"SUB1.H\"\nQS10 = QS1\nCALL PGM QS10",
         {{"SUB1.H", h_sub("SUB1", 100)}, {"SUB2.H", h_sub("SUB2", 200)}}, {true, false},
         "QS1 = \"SUB1.H\"\n" + h_moves(100)},
        {F::Heidenhain, "QS1 = \"SUB\"\nQS2 = \"2.H\"\nQS10 = QS1 || QS2\nCALL PGM QS10",
         {{"SUB1.H", h_sub("SUB1", 100)}, {"SUB2.H", h_sub("SUB2", 200)}}, {false, true},
         "QS1 = \"SUB\"\n" + h_moves(200)},
        {F::Heidenhain, "QS1 = \"SU\"\nQS10 = QS1||\"B\" || \"1\"||\".H\"\nCALL PGM QS10",
         {{"SUB1.H", h_sub("SUB1", 100)}, {"SUB2.H", h_sub("SUB2", 200)}}, {true, false},
         "QS1 = \"SU\"\n" + h_moves(100)},
    };
    const auto without_set_findings = [](const std::multiset<std::string>& codes) {
        std::multiset<std::string> out;
        for (const std::string& code : codes) {
            if (!code.starts_with("set.")) out.insert(code);
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const auto [head, tail] = main_frame(c.family);
        const std::string main_name =
            c.family == F::Fanuc ? "main.nc" : c.family == F::Heidenhain ? "MAIN.H" : "MAIN.MPF";
        ProgramSet twin(c.family);
        twin.add(main_name, head + c.written_out + tail);
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            if (!c.runs[i]) twin.add(c.files[i].name, c.files[i].text);
        }
        const Outcome whole = run_set(twin);
        ASSERT_TRUE(whole.ran);

        ProgramSet set(c.family);
        set.add(main_name, head + c.call + "\n" + tail);
        for (const File& file : c.files) set.add(file.name, file.text);
        // The files a run of the main program reaches through the set's calls.
        std::vector<bool> unreached = {false};
        for (const bool runs : c.runs) unreached.push_back(!runs);
        EXPECT_EQ(set.unreached_files(ProgramSetMode::Program), unreached);
        const Outcome pieces = run_set(set);
        ASSERT_TRUE(pieces.ran);
        EXPECT_NEAR(pieces.seconds, whole.seconds, 1e-6);
        EXPECT_EQ(without_set_findings(pieces.codes), without_set_findings(whole.codes));
    }
}

// A program called by a QS parameter (CALL PGM QS10) times, reads and is
// said as the same call written with the program's name; a parameter that
// holds no text names no program, and the run says so.
TEST(SetReading, TextParameterCallsAsTheLiteralName) {
    const auto sub = [](const std::string& name, int x) {
        return "0 BEGIN PGM " + name + " MM\nL X+" + std::to_string(x) + " F1000\nL X+0 FMAX\n99 END PGM " + name +
               " MM\n";
    };
    const auto run_main = [&](const std::string& calling) {
        const auto [head, tail] = main_frame(ControllerFamily::Heidenhain);
        ProgramSet set(ControllerFamily::Heidenhain);
        set.add("MAIN.H", head + calling + tail);
        set.add("SUB1.H", sub("SUB1", 100));
        set.add("SUB2.H", sub("SUB2", 200));
        const std::vector<bool> unreached = set.unreached_files(ProgramSetMode::Program);
        Outcome out = run_set(set);
        return std::pair{out, unreached};
    };
    struct Case {
        const char* form;     // through a QS parameter
        const char* literal;  // the same call with the name written
    };
    const Case cases[] = {
        {"QS10 = \"SUB2.H\"\nCALL PGM QS10\n", "QS10 = \"SUB2.H\"\nCALL PGM SUB2.H\n"},
        {"qs10 = \"SUB1\"\nCALL PGM QS10\n", "qs10 = \"SUB1\"\nCALL PGM SUB1\n"},
        {"DECLARE STRING QS3 = \"TNC:\\\\PARTS\\\\\"\nQS10 = QS3 || \"SUB2.H\"\nCALL PGM QS10\n",
         "CALL PGM TNC:\\PARTS\\SUB2.H\n"},
        {"QS10 = \"SUB\" || TOCHAR( DAT+2 DECIMALS0 ) || \".H\"\nCALL PGM QS10\n", "CALL PGM SUB2.H\n"},
        // The text it holds when the call runs.
        {"QS10 = \"SUB1.H\"\nCALL PGM QS10\nQS10 = \"SUB2.H\"\nCALL PGM QS10\n", "CALL PGM SUB1.H\nCALL PGM SUB2.H\n"},
        // A program that is not loaded is said as the name written.
        {"QS10 = \"SUB3.H\"\nCALL PGM QS10\n", "CALL PGM SUB3.H\n"},
        {"QS10 = \"SUB1.H\"\nSEL PGM QS10\nCALL SELECTED PGM\n", "SEL PGM \"SUB1.H\"\nCALL SELECTED PGM\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const auto [form, form_unreached] = run_main(c.form);
        const auto [literal, literal_unreached] = run_main(c.literal);
        ASSERT_TRUE(form.ran && literal.ran);
        EXPECT_NEAR(form.seconds, literal.seconds, 1e-6);
        EXPECT_EQ(form.codes, literal.codes);
        EXPECT_EQ(form.note, literal.note);
        EXPECT_EQ(form_unreached, literal_unreached);
    }
    // No text: said, and no file is looked for under the parameter's name.
    for (const char* unknown : {"CALL PGM QS10\n", "QS1 = \"SUB\"\nQS10 = QS1 || QS2\nCALL PGM QS10\n"}) {
        SCOPED_TRACE(unknown);
        const auto [out, unreached] = run_main(unknown);
        ASSERT_TRUE(out.ran);
        EXPECT_EQ(out.codes.count("macro.program-name-unknown"), 1u);
        EXPECT_EQ(out.codes.count("macro.subprogram-not-found"), 0u);
        EXPECT_EQ(out.codes.count("lex.unknown-byte"), 0u);
    }
}

// NUL bytes before and after every file of every cut set, one or a
// thousand, change nothing: the same time, findings and first line.
TEST(SetReading, NulPaddingChangesNothing) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    const std::vector<test::CutSet> sets =
        test::subsample(test::small_sets(test::cut_sets(samples, 20261216, 3), 30000),
                        test::sanitized_build ? 6 : 30, 7);
    ASSERT_GE(sets.size(), 6u);
    for (const test::CutSet& set : sets) {
        SCOPED_TRACE(set.label);
        const Outcome plain = run_pieces(set.files);
        ASSERT_TRUE(plain.ran);
        for (const std::size_t nuls : {std::size_t{1}, std::size_t{1000}}) {
            std::vector<Piece> padded = set.files;
            for (Piece& file : padded) file.text = std::string(nuls, '\0') + file.text + std::string(nuls, '\0');
            const Outcome out = run_pieces(padded);
            ASSERT_TRUE(out.ran);
            EXPECT_NEAR(out.seconds, plain.seconds, 1e-6);
            EXPECT_EQ(out.errors, plain.errors);
            EXPECT_EQ(out.codes, plain.codes);
            EXPECT_EQ(out.note, plain.note);
        }
    }
    // Every sample alone, too.
    for (const test::SetSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const Outcome plain = run_pieces({Piece{sample.name, sample.text, {}}});
        const Outcome padded = run_pieces({Piece{sample.name, std::string(1000, '\0') + sample.text + std::string(1, '\0'), {}}});
        EXPECT_NEAR(padded.seconds, plain.seconds, 1e-6);
        EXPECT_EQ(padded.codes, plain.codes);
    }
}

// Siemens samples cut into a main program and subprogram files called by
// L number, the call written packed and spaced: each set times as its
// program.
TEST(SetReading, PackedAndSpacedLCallsOfCutSiemensSets) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    std::vector<test::SetSample> siemens;
    for (const test::SetSample& sample : samples) {
        if (sample.family == ControllerFamily::Siemens && sample.text.size() <= 60000) siemens.push_back(sample);
    }
    const std::vector<test::CutSet> sets = test::cut_sets(siemens, 4711, test::sanitized_build ? 1 : 3);
    ASSERT_FALSE(sets.empty());
    const char* forms[] = {"L{}", "N9000 L{}", "L{} P1", "L{}P1", "N9000 L{}P1", "N9000L{}P1"};
    std::size_t checked = 0;
    for (const test::CutSet& set : sets) {
        const Outcome whole = run_pieces({set.whole});
        for (const char* form : forms) {
            SCOPED_TRACE(set.label + " / " + form);
            std::vector<Piece> files = set.files;
            bool usable = true;
            int number = 70;
            for (Piece& sub : files) {
                if (sub.call.empty()) continue;
                // SUBnn, the program the generator named, becomes Lnn.
                const std::string call_line = sub.call;
                const std::size_t at = call_line.find("SUB");
                if (at == std::string::npos) {
                    usable = false;
                    break;
                }
                std::string program = "SUB";
                for (std::size_t i = at + 3; i < call_line.size() && std::isdigit(static_cast<unsigned char>(call_line[i])); ++i) {
                    program += call_line[i];
                }
                const std::string l_name = std::to_string(++number);
                std::string call = form;
                call.replace(call.find("{}"), 2, l_name);
                Piece* main = nullptr;
                for (Piece& file : files) {
                    if (file.call.empty() && file.text.find(call_line) != std::string::npos) main = &file;
                }
                if (main == nullptr) {
                    usable = false;
                    break;
                }
                main->text.replace(main->text.find(call_line), call_line.size(), call);
                sub.name = "L" + l_name + ".SPF";
                // The archive header names the file by its old name: it goes.
                if (sub.text.find("%_N_") != std::string::npos) {
                    const std::size_t start = sub.text.find("%_N_");
                    const std::size_t path = sub.text.find("$PATH", start);
                    const std::size_t end = sub.text.find('\n', path == std::string::npos ? start : path);
                    sub.text.erase(start, end + 1 - start);
                }
                sub.call.clear();
            }
            if (!usable) continue;
            const Outcome pieces = run_pieces(files);
            ASSERT_TRUE(pieces.ran);
            EXPECT_NEAR(pieces.seconds, whole.seconds, 1e-3);
            EXPECT_EQ(pieces.errors, whole.errors);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

// What a text says of its controller, whatever its name.
TEST(SetReading, TextTellsTheController) {
    const struct {
        const char* text;
        ControllerFamily family;
    } cases[] = {
        {"PROC POCKET_FIN(REAL DEPTH) SAVE\nG1 Z=-DEPTH\nRET\n", ControllerFamily::Siemens},
        {"; finish\nN10 PROC SUB\nG1 X1\nRET\n", ControllerFamily::Siemens},
        {"; drill\nG0 X0 Y0\nCYCLE81(10, 0, 2, -5)\nM30\n", ControllerFamily::Siemens},
        {"; family\nN5 DEF REAL DEPTH\nG1 X1\n", ControllerFamily::Siemens},
        {"; incremental\nG1 X=IC(5) F100\n", ControllerFamily::Siemens},
        {"; five axes\nTRAORI\nG1 X1\n", ControllerFamily::Siemens},
        {"%\nO1000\nG1 X1\nM99\n", ControllerFamily::Fanuc},
        {"0 BEGIN PGM A MM\n1 L X+1 R0 FMAX\n2 END PGM A MM\n", ControllerFamily::Heidenhain},
        // A ';' comment line is no Fanuc line.
        {"; pocket\nG1 X10 F100\nG0 Z5\nM17\n", ControllerFamily::Siemens},
        // Words every dialect writes tell nothing, nor a ';' comment beside
        // blocks numbered as HEIDENHAIN numbers them.
        {"(PROC X)\nG1 X1\n", ControllerFamily::None},
        {"; cycle\n5 CYCL DEF 200 DRILLING\n6 L X+1\n", ControllerFamily::None},
        {"CYCLE81\nDEFAULT\n", ControllerFamily::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signature_family(c.text, "part.nc"), c.family) << c.text;
        EXPECT_EQ(signature_family(std::string(1000, '\0') + c.text, "part"), c.family) << c.text;
    }
}

// Every file of a cut set saved under a generic extension, or none, is read
// in the controller its text tells, else in its caller's: the set times as
// the same set with telling extensions, whenever the main program's own
// text tells its controller.
TEST(SetReading, GenericExtensionsTellNoController) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    const std::vector<test::CutSet> sets = test::small_sets(test::cut_sets(samples, 31337, 3), 30000);
    // A few sets of each controller whose main program's text tells it.
    const std::size_t per_family = test::sanitized_build ? 2 : 8;
    std::map<ControllerFamily, std::size_t> taken;
    std::size_t checked = 0;
    std::set<ControllerFamily> families;
    for (const test::CutSet& set : sets) {
        if (taken[set.sample->family] >= per_family) continue;
        const auto main = std::find_if(set.files.begin(), set.files.end(),
                                       [&](const Piece& p) { return p.name == set.sample->name; });
        if (main == set.files.end()) continue;
        std::string main_text = main->text;
        if (main_text.starts_with("\xEF\xBB\xBF")) main_text.erase(0, 3);
        if (signature_family(main_text, "main") != set.sample->family) continue;
        // A stray file of another controller keeps its telling name.
        const bool stray = std::any_of(set.files.begin(), set.files.end(), [](const Piece& p) {
            return p.name == "setup.txt" || p.name.starts_with("POCKET9") || p.name.starts_with("O9001");
        });
        if (stray) continue;
        ++taken[set.sample->family];
        const Outcome told = run_pieces(set.files);
        ASSERT_TRUE(told.ran);
        for (const char* extension : {".nc", ".NC", ".txt", ".tap", ".ptp", ""}) {
            SCOPED_TRACE(set.label + " as " + extension);
            std::vector<Piece> files = set.files;
            for (Piece& file : files) {
                const std::size_t dot = file.name.rfind('.');
                const std::string stem = dot == std::string::npos ? file.name : file.name.substr(0, dot);
                const std::string renamed = stem + extension;
                // A call written with the file's whole name follows it.
                for (Piece& other : files) {
                    if (&other == &file) continue;
                    const std::string old_call = "PGM " + file.name;
                    const std::size_t at = other.text.find(old_call);
                    if (at != std::string::npos) other.text.replace(at, old_call.size(), "PGM " + renamed);
                }
                file.name = renamed;
            }
            const Outcome generic = run_pieces(files);
            ASSERT_TRUE(generic.ran);
            EXPECT_NEAR(generic.seconds, told.seconds, 1e-3);
            EXPECT_EQ(generic.errors, told.errors);
            EXPECT_EQ(generic.codes.count("set.called-in-other-controller"), 0u);
            EXPECT_EQ(generic.codes.count("set.file-not-called"), told.codes.count("set.file-not-called"));
            ++checked;
            families.insert(set.sample->family);
        }
    }
    EXPECT_GT(checked, 12u);
    EXPECT_EQ(families.size(), 3u);
}

// A main program without a sign of its own (G words and names) is read as
// Siemens when the names it calls are PROC programs of the set's Siemens
// files, whatever the files are named and in whatever order they come; a
// Fanuc main beside a PROC file it does not call by name stays Fanuc, and
// a controller the user names is kept.
TEST(SetReading, MainCallingProcFilesByNameIsSiemens) {
    using F = ControllerFamily;
    struct File {
        std::string name;
        std::string text;
    };
    const std::string main = "G90 G0 X0 Y0 Z5\nPOCKET1\nDRILLS\nG0 Z50\nM30\n";
    const std::string pocket = "PROC POCKET1\nG1 Z-2 F200\nG1 X100 F500\nG0 Z5\nRET\n";
    const std::string drills = "PROC DRILLS\nG0 X10 Y10\nG1 Z-5 F100\nG0 Z5\nRET\n";
    const auto run = [](const std::vector<File>& files, F named, F machine, F* main_family = nullptr) {
        ProgramSet set(machine);
        for (const File& file : files) {
            set.add(file.name, file.text, file_controller(named, file.name, file.text, machine));
        }
        const std::size_t at = static_cast<std::size_t>(
            std::find_if(set.files().begin(), set.files().end(), [&](const ProgramSetFile& f) {
                return f.name == files.front().name;
            }) - set.files().begin());
        if (main_family) *main_family = set.family_of(at);
        return run_set(set);
    };
    const Outcome own = run({{"MAIN.MPF", main}, {"POCKET1.SPF", pocket}, {"DRILLS.SPF", drills}}, F::None, F::Fanuc);
    ASSERT_TRUE(own.ran);
    EXPECT_FALSE(own.errors);
    EXPECT_GT(own.seconds, 10.0);
    for (const std::vector<File>& files : std::vector<std::vector<File>>{
             {{"main.nc", main}, {"pocket1.nc", pocket}, {"drills.nc", drills}},
             {{"main.txt", main}, {"pocket1.txt", pocket}, {"drills.txt", drills}},
             {{"main.nc", main}, {"POCKET1.SPF", pocket}, {"drills.nc", drills}},
             // Added after its subprograms.
             {{"main.nc", main}, {"drills.nc", drills}, {"pocket1.nc", pocket}},
         }) {
        for (const bool main_last : {false, true}) {
            std::vector<File> order = files;
            if (main_last) std::rotate(order.begin(), order.begin() + 1, order.end());
            SCOPED_TRACE(files.front().name + (main_last ? " last" : " first"));
            F family = F::None;
            const Outcome generic = run(order, F::None, F::Fanuc, &family);
            ASSERT_TRUE(generic.ran);
            EXPECT_EQ(family, F::Siemens);
            EXPECT_NEAR(generic.seconds, own.seconds, 1e-6);
            EXPECT_EQ(generic.codes, own.codes);
        }
    }
    F family = F::None;
    run({{"main.nc", "O0001\nG0 X0 Y0\nM98 P1000\nM30\n"}, {"O1000.nc", "O1000\nG1 X10 F100\nM99\n"},
         {"other.nc", pocket}},
        F::None, F::Fanuc, &family);
    EXPECT_EQ(family, F::Fanuc);
    run({{"main.nc", main}, {"pocket1.nc", pocket}}, F::Fanuc, F::Fanuc, &family);
    EXPECT_EQ(family, F::Fanuc);
}

// Files that are no program, however large, and many numbered files
// calling one another.
TEST(SetReading, BadInput) {
    const std::string main = "O0001\nG90 G0 X0. Y0. Z0.\nG1 X100. F1000.\nM30\n";
    ProgramSet alone(ControllerFamily::Fanuc);
    alone.add("main.nc", main);
    const Outcome plain = run_set(alone);
    ASSERT_TRUE(plain.ran);
    for (const std::size_t size : {std::size_t{1}, std::size_t{50} << 20}) {
        // A file of NUL bytes alone, or an empty one, is no program: the
        // set is refused, naming it, and the Session keeps no run.
        for (const std::string& text : {std::string(size, '\0'), std::string()}) {
            ProgramSet none(ControllerFamily::Fanuc);
            none.add("zero.nc", text);
            Session session;
            const Result<ProgramSetRun> refused = none.run(session, ProgramSetMode::Program, std::nullopt, RunOutputs{});
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error().text, not_a_program_text("zero.nc", Lang::ZhHant));
            EXPECT_FALSE(session.last_analysis().has_value());
            EXPECT_FALSE(run_set(none).ran);
        }
        // Beside a real main it is said to be no program; the main is the
        // main and runs as alone.
        ProgramSet beside(ControllerFamily::Fanuc);
        beside.add("zero.nc", std::string(size, '\0'));
        beside.add("main.nc", main);
        EXPECT_EQ(beside.main_file(), std::optional<std::size_t>(1));
        const Outcome out = run_set(beside);
        EXPECT_NEAR(out.seconds, plain.seconds, 1e-9);
        EXPECT_EQ(out.codes.count("set.not-a-program"), 1u);
        EXPECT_NE(out.note.find("zero.nc: not an NC program"), std::string::npos) << out.note;
    }
    // A thousand files saved under their numbers, each calling the next.
    ProgramSet chain(ControllerFamily::Fanuc);
    // (The main holds no number a file is saved under: its own O0001 would
    // be the program M98 P1 runs.)
    chain.add("main.nc", "O9999\nG90 G0 X0. Y0. Z0.\nM98 P1\nM30\n");
    for (int n = 1; n <= 1000; ++n) {
        const std::string next = n < 1000 ? "M98 P" + std::to_string(n + 1) + "\n" : std::string();
        chain.add(std::to_string(n) + ".nc", "G1 X" + std::to_string(n % 7) + ". F1000.\n" + next + "M99\n");
    }
    EXPECT_EQ(chain.main_file(), std::optional<std::size_t>(0));
    const std::vector<bool> called = chain.called_files();
    EXPECT_EQ(std::count(called.begin(), called.end(), true), 1000);
    const std::vector<bool> idle = chain.unreached_files(ProgramSetMode::Program);
    EXPECT_EQ(std::count(idle.begin(), idle.end(), true), 0);
    EXPECT_TRUE(run_set(chain).ran);

    // A thousand files with five-digit numbers, each calling the next by its
    // whole number: no P is read as passes of a four-digit program.
    ProgramSet haas(ControllerFamily::Fanuc);
    for (int n = 10000; n <= 10999; ++n) {
        const std::string next = n < 10999 ? "M98 P" + std::to_string(n + 1) + "\n" : std::string();
        const std::string end = n == 10000 ? "M30\n" : "M99\n";
        haas.add("O" + std::to_string(n) + ".nc",
                 "O" + std::to_string(n) + "\nG1 X" + std::to_string(n % 7) + ". F1000.\n" + next + end);
    }
    EXPECT_EQ(haas.main_file(), std::optional<std::size_t>(0));
    const std::vector<bool> haas_idle = haas.unreached_files(ProgramSetMode::Program);
    EXPECT_EQ(std::count(haas_idle.begin(), haas_idle.end(), true), 0);
    const Outcome deep = run_set(haas);
    EXPECT_TRUE(deep.ran);
    EXPECT_EQ(deep.codes.count("macro.subprogram-not-found"), 0u);

    // A program number past eight digits and a P of 0.
    for (const char* text : {"O99999999\nG1 X10. F1000.\nM98 P0\nM30\n", "O1\nM98 P0\nG1 X10. F1000.\nM30\n"}) {
        ProgramSet odd(ControllerFamily::Fanuc);
        odd.add("odd.nc", text);
        odd.add("O0.nc", "G1 X20. F1000.\nM99\n");
        EXPECT_TRUE(run_set(odd).ran) << text;
    }
}

// A numbered file answers to the number its text holds: 2000.nc holding
// O1000 is not the program M98 P2000 runs when O2000.nc holds O2000.
TEST(SetReading, NumberedFileAnswersToTheNumberItsTextHolds) {
    ProgramSet set(ControllerFamily::Fanuc);
    set.add("main.nc", "O0001\nG90 G0 X0. Y0. Z0.\nM98 P2000\nM30\n");
    set.add("2000.nc", "O1000\nG1 X50. F1000.\nM99\n");
    set.add("O2000.nc", "O2000\nG1 X100. F1000.\nM99\n");
    EXPECT_EQ(set.unreached_files(ProgramSetMode::Program), (std::vector<bool>{false, true, false}));
    const Outcome pieces = run_set(set);
    ProgramSet whole(ControllerFamily::Fanuc);
    whole.add("main.nc", "O0001\nG90 G0 X0. Y0. Z0.\nG1 X100. F1000.\nM30\n");
    EXPECT_NEAR(pieces.seconds, run_set(whole).seconds, 1e-6);
    EXPECT_EQ(pieces.codes.count("set.file-not-called"), 1u);
    EXPECT_EQ(pieces.codes.count("macro.subprogram-not-found"), 0u);
    EXPECT_NE(pieces.note.find("O2000.nc"), std::string::npos) << pieces.note;
}

}  // namespace set_reading
}  // namespace tarn
