// The machine, controller and report options a command line asks for.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "tarn/cli/session_args.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/machine/placeholder.hpp"

namespace tarn::cli {
namespace {

using testing::TempDir;

struct Captured {
    StringSink out;
    StringSink err;
    Streams io() { return Streams{out, err}; }
};

std::vector<std::string> words(std::initializer_list<std::string> list) { return std::vector<std::string>(list); }

Machine composed(std::string_view id) {
    ConfigResult<Machine> m = compose_template(id);
    EXPECT_TRUE(m.ok()) << id;
    return std::move(m).value();
}

std::string template_text(std::string_view id) {
    ConfigResult<std::string> text = compose_template_text(id);
    EXPECT_TRUE(text.ok()) << id;
    return std::move(text).value();
}

TEST(ResolveMachine, TemplatesPlaceholderAndLegacyIds) {
    struct Case {
        std::vector<std::string> args;
        Machine expected;
    };
    const Case cases[] = {
        {words({"estimate", "a.nc"}), composed("3axis")},
        {words({"estimate", "a.nc", "--machine", "3axis+compact"}), composed("3axis+compact")},
        {words({"estimate", "--machine", "5axis-head-table+large", "a.nc"}), composed("5axis-head-table+large")},
        {words({"estimate", "--machine", "3axis-vmc-compact"}), composed("3axis+compact")},
        {words({"estimate", "--machine", "5axis-trunnion"}), composed("5axis-table-table")},
        {words({"estimate", "--machine", "5axis"}), placeholder_5axis()},
        // Only the first occurrence counts.
        {words({"estimate", "--machine", "5axis", "--machine", "3axis+large"}), placeholder_5axis()},
    };
    for (const Case& c : cases) {
        Captured cap;
        OrStatus<Machine> m = resolve_machine(c.args, cap.io());
        ASSERT_TRUE(m.ok()) << c.args.back();
        EXPECT_EQ(m->id, c.expected.id) << c.args.back();
        EXPECT_EQ(m->name, c.expected.name) << c.args.back();
        ASSERT_EQ(m->axes.size(), c.expected.axes.size()) << c.args.back();
        EXPECT_EQ(m->axes[0].rapid_velocity, c.expected.axes[0].rapid_velocity) << c.args.back();
        EXPECT_EQ(cap.err.text(), "");
        EXPECT_EQ(cap.out.text(), "");
    }
}

TEST(ResolveMachine, FailuresWriteOneLineAndGiveStatusOne) {
    TempDir dir;
    const std::string broken = dir.write("broken.toml", "schema = 1\n[[axes]\n");
    const std::string missing = dir.path() + "/missing.toml";
    const std::string not_utf8 = dir.write("latin1.toml", "name = \"\xE9\"\n");
    struct Case {
        std::string value;
        std::string message_prefix;  // the whole message when `whole`
        bool whole;
    };
    const Case cases[] = {
        {"3axis+huge", "沒有這個級別。可用的是：compact、general、large（用 tarn machines 看說明）\n", true},
        {"5axis-head-head+", "沒有這個級別。可用的是：compact、general、large（用 tarn machines 看說明）\n", true},
        {missing, "機台設定檔有問題：無法讀取 " + missing + "：No such file or directory\n", true},
        {dir.path(), "機台設定檔有問題：無法讀取 " + dir.path() + "：", false},
        {not_utf8, "機台設定檔有問題：無法讀取 " + not_utf8 + "：檔案不是有效的 UTF-8 文字\n", true},
        {broken, "機台設定檔 " + broken + " 有問題：TOML 語法錯誤：第 2 行：", false},
        // Neither a template nor a file: a kind that does not exist.
        {"7axis", "機台設定檔有問題：無法讀取 7axis：No such file or directory\n", true},
    };
    for (const Case& c : cases) {
        Captured cap;
        OrStatus<Machine> m = resolve_machine(words({"estimate", "x.nc", "--machine", c.value}), cap.io());
        ASSERT_FALSE(m.ok()) << c.value;
        EXPECT_EQ(m.error(), kStatusFailure) << c.value;
        if (c.whole) {
            EXPECT_EQ(cap.err.text(), c.message_prefix);
        } else {
            EXPECT_EQ(cap.err.text().rfind(c.message_prefix, 0), 0u) << cap.err.text();
            EXPECT_EQ(testing::lines_of(cap.err.text()).size(), 1u) << cap.err.text();
            EXPECT_EQ(cap.err.text().back(), '\n');
        }
        EXPECT_EQ(cap.out.text(), "");
    }
}

TEST(ResolveMachine, MachineFileIsRead) {
    TempDir dir;
    const std::string path = dir.write("four.toml", template_text("4axis-table"));
    Captured cap;
    OrStatus<Machine> m = resolve_machine(words({"estimate", "--machine", path}), cap.io());
    ASSERT_TRUE(m.ok()) << cap.err.text();
    EXPECT_EQ(m->axes.size(), 4u);
    EXPECT_EQ(cap.err.text(), "");
}

TEST(SessionFromArgs, ControllerFromMachineFileThenOption) {
    TempDir dir;
    const std::string heidenhain = dir.write("h.toml", "controller = \"heidenhain\"\n" + template_text("3axis"));
    const std::string unknown_word = dir.write("f.toml", "controller = \"fanuc-30i-mill\"\n" + template_text("3axis"));
    struct Case {
        std::vector<std::string> args;
        ControllerFamily expected;
    };
    const Case cases[] = {
        {words({"estimate", "a.nc"}), ControllerFamily::Fanuc},
        {words({"estimate", "a.nc", "--controller", "siemens"}), ControllerFamily::Siemens},
        {words({"estimate", "a.nc", "--controller", "tnc640"}), ControllerFamily::Heidenhain},
        {words({"estimate", "a.nc", "--machine", heidenhain}), ControllerFamily::Heidenhain},
        {words({"estimate", "a.nc", "--machine", heidenhain, "--controller", "siemens"}), ControllerFamily::Siemens},
        // A controller word the table does not know leaves Fanuc in force.
        {words({"estimate", "a.nc", "--machine", unknown_word}), ControllerFamily::Fanuc},
    };
    for (const Case& c : cases) {
        Captured cap;
        OrStatus<Session> s = session_from_args(c.args, cap.io());
        ASSERT_TRUE(s.ok()) << cap.err.text();
        EXPECT_EQ(s->controller(), c.expected) << c.args.back();
        ASSERT_TRUE(s->machine().has_value());
        EXPECT_EQ(s->machine_hash(), "");
        EXPECT_FALSE(s->program_name().has_value());
        EXPECT_TRUE(s->file_map().empty());
        EXPECT_EQ(s->report_options(), ReportOptions{});
        EXPECT_EQ(cap.err.text(), "");
    }
}

// Without a controller option or word, the program files' extensions name
// the family when they agree.
TEST(SessionFromArgs, ControllerFromTheProgramsExtensions) {
    TempDir dir;
    const std::string siemens = dir.write("s.toml", "controller = \"siemens\"\n" + template_text("3axis"));
    struct Case {
        std::vector<std::string> args;
        ControllerFamily expected;
    };
    const Case cases[] = {
        {words({"estimate", "MAIN.H", "SUB.h"}), ControllerFamily::Heidenhain},
        {words({"estimate", "dir.h/a.mpf", "b.SPF"}), ControllerFamily::Siemens},
        {words({"estimate", "a.h", "b.nc"}), ControllerFamily::Fanuc},     // they do not agree
        // A subprogram file saved under its bare name, or as an archive
        // entry, goes with the others.
        {words({"estimate", "MAIN.MPF", "CONTOUR"}), ControllerFamily::Siemens},
        {words({"estimate", "MAIN.MPF", "_N_CONTOUR_SPF"}), ControllerFamily::Siemens},
        {words({"estimate", "_N_PART_MPF"}), ControllerFamily::Siemens},
        {words({"estimate", "PART"}), ControllerFamily::Fanuc},
        {words({"estimate", "a.h", "b.mpf"}), ControllerFamily::Fanuc},
        {words({"estimate", "iso.i"}), ControllerFamily::Fanuc},           // Heidenhain ISO is G-code
        {words({"estimate", ".h"}), ControllerFamily::Fanuc},              // a hidden name, no extension
        {words({"estimate", "a.h", "--controller", "fanuc"}), ControllerFamily::Fanuc},
        {words({"estimate", "a.h", "--machine", siemens}), ControllerFamily::Siemens},
        // The value of an option is no program file.
        {words({"estimate", "a.nc", "--cam", "b.h"}), ControllerFamily::Fanuc},
    };
    for (const Case& c : cases) {
        Captured cap;
        OrStatus<Session> s = session_from_args(c.args, cap.io());
        ASSERT_TRUE(s.ok()) << cap.err.text();
        EXPECT_EQ(s->controller(), c.expected) << c.args[1] << " " << c.args.back();
    }
}

// A value ending in ".toml" or holding "/" is a file even when it starts
// like a template id; an unknown class names the file that would be meant.
TEST(ResolveMachine, CopiedTemplateIsAFile) {
    TempDir dir;
    const std::string copy = dir.write("3axis+general.toml", template_text("4axis-table"));
    dir.write("3axis+mine", template_text("4axis-table"));
    Captured cap;
    OrStatus<Machine> m = resolve_machine(words({"estimate", "--machine", copy}), cap.io());
    ASSERT_TRUE(m.ok()) << cap.err.text();
    EXPECT_EQ(m->axes.size(), 4u);
    EXPECT_EQ(machine_file_argument(words({"estimate", "--machine", copy})), copy);
    EXPECT_EQ(machine_file_argument(words({"estimate", "--machine", "3axis+general.toml"})), "3axis+general.toml");
    EXPECT_EQ(machine_file_argument(words({"estimate", "--machine", "3axis+general"})), std::nullopt);

    dir.write("p.nc", "G0 X1\nM30\n");
    const testing::RunResult read = testing::run_binary({"estimate", "p.nc", "--machine", "3axis+general.toml"}, dir.path());
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find(m->name), std::string::npos) << read.out;
    const testing::RunResult refused = testing::run_binary(
        {"estimate", "p.nc", "--machine", "3axis+general.toml", "--html", "./3axis+general.toml"}, dir.path());
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_EQ(testing::read_file(copy), template_text("4axis-table"));

    const testing::RunResult hint = testing::run_binary({"estimate", "p.nc", "--machine", "3axis+mine"}, dir.path());
    EXPECT_EQ(hint.status, 1);
    EXPECT_EQ(hint.err,
              "沒有這個級別。可用的是：compact、general、large（用 tarn machines 看說明）；要用檔案請寫 ./3axis+mine\n");
    const testing::RunResult dotted = testing::run_binary({"estimate", "p.nc", "--machine", "./3axis+mine"}, dir.path());
    EXPECT_EQ(dotted.status, 0) << dotted.err;
}

TEST(SessionFromArgs, StatusesOfMachineAndController) {
    struct Case {
        std::vector<std::string> args;
        ExitStatus status;
        std::string err;
    };
    const Case cases[] = {
        {words({"estimate", "a.nc", "--controller", "fanuc-30i-mill"}), kStatusUsage,
         "不認得的控制器「fanuc-30i-mill」—— 只能是 fanuc、siemens、heidenhain\n"},
        {words({"estimate", "a.nc", "--controller", "Fanuc"}), kStatusUsage,
         "不認得的控制器「Fanuc」—— 只能是 fanuc、siemens、heidenhain\n"},
        // The machine is resolved first: its failure is the only message.
        {words({"estimate", "a.nc", "--machine", "3axis+huge", "--controller", "nope"}), kStatusFailure,
         "沒有這個級別。可用的是：compact、general、large（用 tarn machines 看說明）\n"},
    };
    for (const Case& c : cases) {
        Captured cap;
        OrStatus<Session> s = session_from_args(c.args, cap.io());
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error(), c.status);
        EXPECT_EQ(cap.err.text(), c.err);
        EXPECT_EQ(cap.out.text(), "");
    }
}

TEST(ParseReportOptions, AbsentUnlessACoverOptionOrHideHasAValue) {
    const std::vector<std::string> absent[] = {
        words({"estimate", "a.nc"}),
        words({"estimate", "a.nc", "--company"}),  // last word: no value
        words({"estimate", "a.nc", "--cam", "12", "--machine", "5axis"}),
    };
    for (const auto& args : absent) {
        Captured cap;
        auto parsed = parse_report_options(args, cap.io());
        ASSERT_TRUE(parsed.ok());
        EXPECT_FALSE(parsed->has_value()) << args.back();
    }
}

TEST(ParseReportOptions, CoverTextsAsTypedAndEmptyWords) {
    Captured cap;
    auto parsed = parse_report_options(words({"estimate", "a.nc", "--customer", "", "--job", "J-7 ",
                                              "--company", "甲乙 工業", "--note", "--hide", "per-tool"}),
                                       cap.io());
    ASSERT_TRUE(parsed.ok());
    ASSERT_TRUE(parsed->has_value());
    const ReportOptions& o = **parsed;
    EXPECT_EQ(o.company, "甲乙 工業");
    EXPECT_EQ(o.customer, "");
    EXPECT_EQ(o.job, "J-7 ");
    EXPECT_EQ(o.author, "");
    EXPECT_EQ(o.date, "");
    // The word after "--note" is taken whatever it looks like.
    EXPECT_EQ(o.note, "--hide");
    // "--hide" first stands as the value of "--note"; its value is the word after it.
    EXPECT_FALSE(o.show_per_tool);
    EXPECT_FALSE(o.trajectory_png.has_value());

    Captured only_empty;
    auto empty = parse_report_options(words({"estimate", "a.nc", "--author", ""}), only_empty.io());
    ASSERT_TRUE(empty.ok());
    ASSERT_TRUE(empty->has_value());
    EXPECT_EQ(**empty, ReportOptions{});
}

TEST(ParseReportOptions, HideListsWithBlanksAndEmptyPieces) {
    struct Case {
        std::string value;
        std::array<bool, 6> shown;  // per-tool, limits, scale, travel, semantic, diagnostics
    };
    const Case cases[] = {
        {"", {true, true, true, true, true, true}},
        {" , ,", {true, true, true, true, true, true}},
        {"limits", {true, false, true, true, true, true}},
        {" per-tool , ,travel,\tdiagnostics ,", {false, true, true, false, true, false}},
        {"scale,scale,semantic\u3000", {true, true, false, true, false, true}},
        {"per-tool,limits,scale,travel,semantic,diagnostics", {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        Captured cap;
        auto parsed = parse_report_options(words({"estimate", "a.nc", "--hide", c.value}), cap.io());
        ASSERT_TRUE(parsed.ok()) << c.value;
        ASSERT_TRUE(parsed->has_value());
        const ReportOptions& o = **parsed;
        const std::array<bool, 6> shown = {o.show_per_tool, o.show_limits, o.show_scale,
                                           o.show_travel,   o.show_semantic, o.show_diagnostics};
        EXPECT_EQ(shown, c.shown) << c.value;
        EXPECT_EQ(cap.err.text(), "");
    }
}

TEST(ParseReportOptions, UnknownSectionGivesFourLinesAndStatusTwo) {
    const std::string tail =
        "可關的章節：per-tool, limits, scale, travel, semantic, diagnostics\n"
        "\n"
        "校正等級、機台來源、免責與軟體版本一律印出，沒有開關。\n";
    struct Case {
        std::string value;
        std::string shown_piece;
    };
    const Case cases[] = {
        {"limits, per_tool ,bogus", "per_tool"},  // the first unknown piece, trimmed
        {"Limits", "Limits"},                     // case-sensitive
        {"travel;scale", "travel;scale"},
    };
    for (const Case& c : cases) {
        Captured cap;
        auto parsed = parse_report_options(words({"estimate", "a.nc", "--company", "X", "--hide", c.value}), cap.io());
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), kStatusUsage);
        EXPECT_EQ(cap.err.text(), "--hide 認不得「" + c.shown_piece + "」——\n" + tail);
        EXPECT_EQ(cap.out.text(), "");
    }
}

}  // namespace
}  // namespace tarn::cli
