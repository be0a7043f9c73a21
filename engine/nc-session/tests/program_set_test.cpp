// Program sets: the line rule, the file-map writer, the default mode per
// dialect, where a main program with subprogram files starts, and runs in
// both modes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarn/toolpath/layout.hpp"
#include "tarn/session/file_map.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/session.hpp"

namespace tarn {
namespace {

TEST(ProgramSet, LineRule) {
    const struct {
        std::string text;
        std::uint32_t lines;
    } cases[] = {
        {"", 1},      {"\n", 1},        {"a", 1},       {"a\nb", 2},
        {"a\nb\n", 2}, {"\n\n\n", 3},   {"a\r\nb\r\n", 2}, {"a\r\nb", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(program_line_count(c.text), c.lines) << c.text;

    // A described file too large to hand over keeps its count, saturated,
    // and never takes fewer than one line.
    ProgramSet set(ControllerFamily::Fanuc);
    set.add_described("big.nc", 5000000000ull, false);
    set.add_described("none.nc", 0, false);
    set.add("after.nc", "G0 X1\n");
    EXPECT_EQ(set.files()[0].lines, 4294967295u);
    EXPECT_EQ(set.files()[1].lines, 1u);
    EXPECT_EQ(set.start_lines(), (std::vector<std::uint32_t>{1, 4294967295u, 4294967295u}));
}

TEST(ProgramSet, MapWriterAndJoinedText) {
    ProgramSet set(ControllerFamily::Fanuc);
    set.add("a\tb.nc", "G0 X1\nG1 X2");
    set.add("c\nd.nc", "");
    set.add("e\r\nf.nc", "M30\r\n");
    set.add("\xff\xfe.nc", "\n\n");
    set.add("", "G0");
    const std::string text = set.file_map_text();
    EXPECT_EQ(text, "a b.nc\t1\t2\nc d.nc\t3\t1\ne  f.nc\t4\t1\n\xff\xfe.nc\t5\t2\n\t7\t1\n");
    EXPECT_EQ(set.joined_text(), "G0 X1\nG1 X2\n\nM30\r\n\n\nG0\n");
    // The reader reads back one entry per file, the names as written.
    const Result<FileMap> read = parse_file_map(text);
    ASSERT_TRUE(read.ok()) << read.error().text;
    ASSERT_EQ(read->size(), set.size());
    EXPECT_EQ((*read)[2], (FileMapEntry{"e  f.nc", 4, 1}));
    EXPECT_EQ((*read)[4], (FileMapEntry{"", 7, 1}));
    EXPECT_EQ(file_map_text({}), "");
}

TEST(ProgramSet, ModePerDialect) {
    const struct {
        ControllerFamily family;
        std::vector<std::string> texts;
        std::size_t ends;
        ProgramSetMode mode;
    } cases[] = {
        // One file is one program, with or without its end.
        {ControllerFamily::Fanuc, {"G1 X1 F100\nM99\n"}, 0, ProgramSetMode::Program},
        {ControllerFamily::Fanuc, {"G1 X1 F100\nM30\n"}, 1, ProgramSetMode::Program},
        {ControllerFamily::Fanuc, {"O1000\nM99\n", "M98 P1000\nM30\n"}, 1, ProgramSetMode::Program},
        {ControllerFamily::Fanuc, {"M30\n", "M02\n"}, 2, ProgramSetMode::Operations},
        {ControllerFamily::Fanuc, {"M99\n", "M99\n"}, 0, ProgramSetMode::Operations},
        {ControllerFamily::Siemens, {"G1 X1 F100\nRET\n", "L_SUB\nM30\n"}, 1, ProgramSetMode::Program},
        {ControllerFamily::Heidenhain,
         {"BEGIN PGM T1 MM\nL X+10 F100\nEND PGM T1 MM\n", "BEGIN PGM T2 MM\nEND PGM T2 MM\n"},
         2,
         ProgramSetMode::Operations},
        {ControllerFamily::Heidenhain, {"LBL 1\nL X+1 F100\nLBL 0\n", "BEGIN PGM T1 MM\nEND PGM T1 MM\n"}, 1,
         ProgramSetMode::Program},
        {ControllerFamily::Fanuc, {}, 0, ProgramSetMode::Operations},
    };
    for (const auto& c : cases) {
        ProgramSet set(c.family);
        for (std::size_t i = 0; i < c.texts.size(); ++i) set.add("f" + std::to_string(i), c.texts[i]);
        EXPECT_EQ(set.program_end_count(), c.ends) << c.texts.size();
        EXPECT_EQ(set.default_mode(), c.mode) << c.texts.size();
    }

    // The main program goes first, the others keep their order.
    ProgramSet set(ControllerFamily::Fanuc);
    for (const char* name : {"a", "b", "main", "c"}) set.add(name, std::string(name) == "main" ? "M30\n" : "M99\n");
    set.put_main_first();
    std::vector<std::string> order;
    for (const ProgramSetFile& f : set.files()) order.push_back(f.name);
    EXPECT_EQ(order, (std::vector<std::string>{"main", "a", "b", "c"}));
}

// The order and description a front end shows before a run: the user's
// mode and main file when chosen, else the set's own.
TEST(ProgramSet, ArrangedAsTheRunTakesIt) {
    struct Case {
        std::optional<ProgramSetMode> mode;
        std::optional<std::size_t> main;
        const char* description;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "MODE\tprogram\nMAIN\t2\nFILE\t1\t1\t1\t2\nFILE\t2\t2\t0\t0\nFILE\t4\t1\t0\t1\n"},
        {ProgramSetMode::Program, 1, "MODE\tprogram\nMAIN\t1\nFILE\t1\t1\t0\t1\nFILE\t2\t2\t0\t0\nFILE\t4\t1\t1\t2\n"},
        {ProgramSetMode::Program, 9, "MODE\tprogram\nMAIN\t0\nFILE\t1\t2\t0\t0\nFILE\t3\t1\t0\t1\nFILE\t4\t1\t1\t2\n"},
        {ProgramSetMode::Operations, 1, "MODE\toperations\nMAIN\t\nFILE\t1\t2\t0\t0\nFILE\t3\t1\t0\t1\nFILE\t4\t1\t1\t2\n"},
    };
    for (const Case& c : cases) {
        ProgramSet set(ControllerFamily::Fanuc);
        set.add("a", "O1000\nM99");
        set.add("b", "");
        set.add("main", "M30\n");
        const ProgramSetMode mode = set.arrange(c.mode, c.main);
        EXPECT_EQ(program_set_description(set, mode), c.description);
    }
    // No file: the default, nothing listed.
    ProgramSet none(ControllerFamily::Fanuc);
    EXPECT_EQ(program_set_description(none, none.arrange(std::nullopt, std::nullopt)), "MODE\toperations\nMAIN\t\n");
}

constexpr const char* kMain =
    "(PART 4711 MAIN)\nG90 G21 G17\nT1 M6\nS1000 M3\nG0 X0. Y0. Z5.\nG1 Z-1. F200.\nG1 X50. F500.\n"
    "M98 P1000\nG0 Z50.\nM30\n";
constexpr const char* kSub = "O1000\nG1 Y20. F400.\nG1 X0.\nM99\n";

bool has_code(const Analysis& a, std::string_view code) {
    for (const Diagnostic& d : a.diagnostics.records) {
        if (d.code == code) return true;
    }
    return false;
}

// A main program and its subprogram file run alike in either order: the run
// starts at the file holding the program end whatever its name, and the
// subprogram is found under its O number.
TEST(ProgramSet, MainProgramStartsAtTheProgramEndFileInEitherOrder) {
    std::vector<double> totals;
    for (const bool sub_first : {true, false}) {
        for (const bool main_first : {false, true}) {
            ProgramSet set(ControllerFamily::Fanuc);
            if (sub_first) set.add("O1000.nc", kSub);
            set.add("part.nc", kMain);
            if (!sub_first) set.add("O1000.nc", kSub);
            ASSERT_EQ(set.default_mode(), ProgramSetMode::Program);
            if (main_first) set.put_main_first();
            Session session;
            ASSERT_TRUE(set.run(session, ProgramSetMode::Program, std::nullopt, RunOutputs{}).ok());
            const Analysis& a = *session.last_analysis;
            EXPECT_FALSE(has_code(a, "macro.m99-in-main")) << sub_first << main_first;
            EXPECT_FALSE(has_code(a, "macro.subprogram-not-found")) << sub_first << main_first;
            EXPECT_EQ(a.error_count, 0u);
            totals.push_back(a.total_seconds);
        }
    }
    for (const double t : totals) EXPECT_DOUBLE_EQ(t, totals.front());
    EXPECT_GT(totals.front(), 20.0);
}

TEST(ProgramSet, OperationsRunRowsAndOneToolpath) {
    ProgramSet set(ControllerFamily::Fanuc);
    set.add("op10.nc", "G90 G21\nG1 X10. F600\nM30\n");
    set.add("empty.nc", "");
    set.add("op20.nc", "G90 G21\nG1 Y10. F600\nG1 X0.\nM30");
    ASSERT_EQ(set.default_mode(), ProgramSetMode::Operations);
    Session session;
    const Result<ProgramSetRun> run = set.run(session, ProgramSetMode::Operations, std::nullopt, RunOutputs{true});
    ASSERT_TRUE(run.ok());
    ASSERT_EQ(run->rows.size(), 3u);
    EXPECT_EQ(run->rows[2].name, "op20.nc");
    EXPECT_DOUBLE_EQ(run->total, run->rows[0].seconds + run->rows[1].seconds + run->rows[2].seconds);
    EXPECT_EQ(session.file_map, set.file_map());

    // Every line of the merged toolpath falls in a file that has motion; the
    // third file's lines start after the empty file's one line.
    const std::vector<std::uint8_t>& traj = session.last_analysis->trajectory;
    ASSERT_EQ(traj.size() % TRAJECTORY_STRIDE, 0u);
    bool third = false;
    for (std::size_t at = 0; at < traj.size(); at += TRAJECTORY_STRIDE) {
        const std::uint32_t line = traj[at + kSampleLineAt] | traj[at + kSampleLineAt + 1] << 8;
        EXPECT_TRUE(line == 0 || (line >= 1 && line <= 3) || (line >= 5 && line <= 8)) << line;
        third = third || line >= 5;
    }
    EXPECT_TRUE(third);
}

TEST(ProgramSet, RunsThatCannotStart) {
    Session session;
    session.set_file_map("keep.nc\t1\t3\n");
    ProgramSet none(ControllerFamily::Fanuc);
    for (const ProgramSetMode mode : {ProgramSetMode::Program, ProgramSetMode::Operations}) {
        const Result<ProgramSetRun> run = none.run(session, mode, std::nullopt, RunOutputs{});
        ASSERT_FALSE(run.ok());
        EXPECT_EQ(run.error().text, kNoProgramFile);
    }
    ProgramSet described(ControllerFamily::Fanuc);
    described.add("a.nc", "M30\n");
    described.add_described("big.nc", 10, false);
    EXPECT_FALSE(described.run(session, ProgramSetMode::Program, std::nullopt, RunOutputs{}).ok());
    // Nothing of a refused run reaches the Session.
    EXPECT_EQ(session.file_map.size(), 1u);
    EXPECT_EQ(session.file_map[0].name, "keep.nc");
    EXPECT_FALSE(session.last_analysis.has_value());
}

}  // namespace
}  // namespace tarn
