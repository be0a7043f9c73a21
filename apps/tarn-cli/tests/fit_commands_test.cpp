// tarn fit-rapid|fit-cut|fit-arc: argument checks, file checks and the
// write step (whole fits are in tests/slow).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "tarn/cli/fit_commands.hpp"
#include "tarn/config/templates.hpp"

namespace tarn::cli {
namespace {

using testing::read_file;
using testing::run_words;
using testing::TempDir;

std::vector<std::string> fit_words(const std::string& command, const std::string& times,
                                   const std::string& probe = "probe.nc", const std::string& in = "in.toml",
                                   const std::string& out = "out.toml") {
    return {command, "--in", in, "--out", out, "--probe", probe, "--times", times};
}

TEST(FitCommands, MissingOptionsShowTheUsageOrTheHint) {
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string err;  // empty: the usage text
    };
    const Case cases[] = {
        {{"fit-rapid", "--out", "o", "--probe", "p", "--times", "1"}, 2, ""},
        {{"fit-cut", "--in", "i", "--probe", "p", "--times", "1"}, 2, ""},
        {{"fit-arc", "--in", "i", "--out", "o", "--times", "1"}, 2, ""},
        {{"fit-arc", "--in", "i", "--out", "o", "--probe"}, 2, "--probe 後面少了值 —— 要寫成 --probe <值>\n"},
        {{"fit-rapid", "--in", "i", "--out", "o", "--probe", "p"}, 2,
         "--times 要給十個秒數（逗號分隔）：G61 的五支（長到短）再 G64 的五支。\n"},
        {{"fit-cut", "--in", "i", "--out", "o", "--probe", "p"}, 2,
         "--times 要給十二個秒數（逗號分隔）：G61 的六支（長到短）再 G64 的六支。\n"},
        {{"fit-arc", "--in", "i", "--out", "o", "--probe", "p", "--times"}, 2,
         "--times 後面少了值 —— 要寫成 --times <值>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        const auto result = run_words(c.words);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err.empty() ? std::string(kUsageText) + "\n" : c.err);
    }
}

// The program dispatches the three words and keeps the streams apart.
TEST(FitCommands, TheProgramAnswersOnTheErrorStream) {
    const auto hint = testing::run_binary({"fit-arc", "--in", "a", "--out", "b", "--probe", "c"});
    EXPECT_EQ(hint.status, 2);
    EXPECT_EQ(hint.out, "");
    EXPECT_EQ(hint.err, "--times 要給六個秒數（逗號分隔），半徑由大到小。\n");
    const auto count = testing::run_binary({"fit-cut", "--in", "a", "--out", "b", "--probe", "c", "--times", "1"});
    EXPECT_EQ(count.status, 2);
    EXPECT_EQ(count.out, "");
    EXPECT_NE(count.err.find("實際讀到 1 個。"), std::string::npos);
    const auto unreadable = testing::run_binary(
        {"fit-rapid", "--in", "a", "--out", "b", "--probe", "/nonexistent/P4.nc", "--times", "1,2,3,4,5,6,7,8,9,10"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_EQ(unreadable.out, "");
}

TEST(FitCommands, TimesAreCountedAfterDroppingEmptyPieces) {
    EXPECT_EQ(parse_times("10,20,,30,40,50,60").seconds, (std::vector<double>{10, 20, 30, 40, 50, 60}));
    const TimesRead typed = parse_times(" 1.5 ,\u30002e1\t,+3,40.72,,");
    EXPECT_EQ(typed.seconds, (std::vector<double>{1.5, 20, 3, 40.72}));
    EXPECT_EQ(typed.resolution, (std::vector<double>{0.1, 1, 1, 0.01}));
    EXPECT_FALSE(typed.unreadable);
    EXPECT_EQ(parse_times("").seconds, std::vector<double>{});
    // The first piece that does not read is kept as typed, trimmed.
    const TimesRead bad = parse_times("10, 0:40.72 ,x,30");
    EXPECT_EQ(bad.unreadable, std::optional<std::string>("0:40.72"));

    struct Case {
        const char* command;
        const char* times;
        std::string err;
    };
    const Case cases[] = {
        {"fit-arc", "10,20,30,40,50",
         "--times 要恰好六個正的秒數，實際讀到 5 個。\n六支缺一支就少一個半徑 —— 見 probes/README.md 的 P7 節。\n"},
        // Words for infinity and not-a-number read, and are named as no
        // positive number of seconds.
        {"fit-arc", "10,20,nan,30,40,50", "--times 的第 3 個秒數是 NaN —— 每個讀數都要是正的秒數（控制器畫面上的循環時間）。\n"},
        // A zero or negative reading is named, not counted.
        {"fit-arc", "10,20,0,30,40,50", "--times 的第 3 個秒數是 0 —— 每個讀數都要是正的秒數（控制器畫面上的循環時間）。\n"},
        {"fit-rapid", "1,2,3,4,5,6,7,8,9,-10",
         "--times 的第 10 個秒數是 -10 —— 每個讀數都要是正的秒數（控制器畫面上的循環時間）。\n"},
        {"fit-cut", "1,2,3",
         "--times 要恰好十二個正的秒數，實際讀到 3 個。\n十二支缺一支就分不開參數 —— 見 probes/README.md 的 P5 節。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.times);
        const auto result = run_words(fit_words(c.command, c.times));
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
    }
    // Six values with an empty piece pass the count: the command goes on to
    // the probe file, which does not exist.
    TempDir dir;
    const auto six = run_words(fit_words("fit-arc", "10,20,,30,40,50,60", dir.path() + "/none.nc"));
    EXPECT_EQ(six.status, 1);
    EXPECT_EQ(six.err.rfind("無法讀取 " + dir.path() + "/none.nc：", 0), 0u) << six.err;
}

// A piece of --times that does not read, anywhere in the list and in every
// fit command: the piece named, status 2, before any file is read.
TEST(FitCommands, UnreadableTimesAreNamed) {
    const std::pair<const char*, std::size_t> commands[] = {{"fit-rapid", 10}, {"fit-cut", 12}, {"fit-arc", 6}};
    const std::string pieces[] = {"0:40.72", "1:25", "abc", "40.72s", "1 25", "\xEF\xBC\x98\xEF\xBC\x95", "40..7", "0x10"};
    for (const auto& [command, count] : commands) {
        for (const std::string& piece : pieces) {
            for (const std::size_t at : {std::size_t{0}, count / 2, count - 1}) {
                SCOPED_TRACE(std::string(command) + " " + piece + " at " + std::to_string(at));
                std::string times;
                for (std::size_t i = 0; i < count; ++i) {
                    if (i > 0) times += ",";
                    times += i == at ? piece : std::to_string(40 + i) + ".5";
                }
                const auto r = run_words(fit_words(command, times, "/nonexistent/probe.nc"));
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, "--times 的值「" + piece + "」不是秒數\n");
            }
        }
    }
    // A decimal comma splits one reading in two: too many, counted.
    const auto comma = run_words(fit_words("fit-arc", "40,5,41,42,43,44,45"));
    EXPECT_EQ(comma.status, 2);
    EXPECT_EQ(comma.err.rfind("--times 要恰好六個正的秒數，實際讀到 7 個。\n", 0), 0u) << comma.err;
}

// --travel reads as the readings do; what does not read, or cannot be a
// clear travel, is refused by name before any file is read (exit 2).
TEST(FitCommands, TravelReadsAsTheReadingsOrIsRefusedByName) {
    struct Case {
        std::string typed;
        double mm;          // 0: refused
        std::string error;  // the refusal
    };
    const Case cases[] = {
        {"250", 250.0, ""},
        {" 250 ", 250.0, ""},
        {"50.5", 50.5, ""},
        {"1e308", 1e308, ""},  // a number; the machine's travel refuses it later
        {"50mm", 0.0, "--travel 的值「50mm」不是 mm 數"},
        {"abc", 0.0, "--travel 的值「abc」不是 mm 數"},
        {"1:25", 0.0, "--travel 的值「1:25」不是 mm 數"},
        {"", 0.0, "--travel 的值「」不是 mm 數"},
        {"\xEF\xBC\x95\xEF\xBC\x90", 0.0, "--travel 的值「\xEF\xBC\x95\xEF\xBC\x90」不是 mm 數"},  // full-width 50
        {"0", 0.0, "--travel 是 0 —— 淨空行程要是大於零的有限 mm 數（機台上跑的 #500）"},
        {"-5", 0.0, "--travel 是 -5 —— 淨空行程要是大於零的有限 mm 數（機台上跑的 #500）"},
        {"nan", 0.0, "--travel 是 NaN —— 淨空行程要是大於零的有限 mm 數（機台上跑的 #500）"},
        {"1e999", 0.0, "--travel 是 inf —— 淨空行程要是大於零的有限 mm 數（機台上跑的 #500）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const Result<double> read = read_travel(c.typed);
        if (c.mm > 0.0) {
            ASSERT_TRUE(read.ok()) << read.error().text;
            EXPECT_EQ(*read, c.mm);
            continue;
        }
        ASSERT_FALSE(read.ok());
        // The program says the same, before it reads the probe or --in.
        std::vector<std::string> words = fit_words("fit-arc", "10,20,30,40,50,60", "/nonexistent/p.nc");
        words.insert(words.end(), {"--travel", c.typed});
        const auto r = run_words(words);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, read.error().text + "\n");
        if (c.error.find("NaN") == std::string::npos && c.error.find("inf") == std::string::npos) {
            EXPECT_EQ(read.error().text, c.error);
        } else {
            EXPECT_EQ(read.error().text.rfind("--travel 是 ", 0), 0u) << read.error().text;
        }
    }
}

// A travel longer than the axes the probe moves is refused by name, typed or
// taken from the probe's #500.
TEST(FitCommands, TravelLongerThanTheMachineIsRefused) {
    Machine machine;
    Axis x;
    x.letter = 'X';
    x.travel_min = -100.0;
    x.travel_max = 500.0;
    Axis y = x;
    y.letter = 'Y';
    y.travel_max = 300.0;
    machine.axes = {x, y};
    EXPECT_FALSE(travel_beyond_machine(400.0, machine, true, "--travel").has_value());
    EXPECT_EQ(travel_beyond_machine(700.0, machine, false, "--travel").value_or(""),
              "--travel 是 700 mm，比設定檔 X 軸的行程 600 mm 還長 —— 機台上跑不了這麼長的 #500");
    EXPECT_FALSE(travel_beyond_machine(450.0, machine, false, "--travel").has_value());
    EXPECT_EQ(travel_beyond_machine(450.0, machine, true, "探測檔的 #500").value_or(""),
              "探測檔的 #500 是 450 mm，比設定檔 Y 軸的行程 400 mm 還長 —— 機台上跑不了這麼長的 #500");
    // A file without travels refuses nothing.
    EXPECT_FALSE(travel_beyond_machine(1e308, Machine{}, true, "--travel").has_value());
}

// A probe or machine file that is a directory or a device that never ends
// is refused with the reader's message, after a bounded read.
TEST(FitCommands, DirectoriesAndEndlessDevicesAreRefused) {
    TempDir dir;
    const std::string probe = dir.write("p7.nc", testing::read_file(std::string(TARN_SOURCE_DIR) + "/probes/P7-arc.nc"));
    const std::string in = dir.write("in.toml", compose_template_text("3axis").value());
    struct Case {
        std::string probe;
        std::string in;
        std::string named;
    };
    const Case cases[] = {
        {dir.path(), in, dir.path()},
        {"/dev/zero", in, "/dev/zero"},
        {probe, dir.path(), dir.path()},
        {probe, "/dev/zero", "/dev/zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe + " " + c.in);
        const auto r = run_words(fit_words("fit-arc", "10,20,30,40,50,60", c.probe, c.in, dir.path() + "/out.toml"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("無法讀取 " + c.named + "：", 0), 0u) << r.err;
    }
}

TEST(FitCommands, ProbeIsCheckedBeforeTheMachineFile) {
    TempDir dir;
    const std::string six = "10,20,30,40,50,60";
    const std::string missing_in = dir.path() + "/missing.toml";

    const std::string latin1 = dir.write("latin1.nc", "O7101\n(\xE9)\n%\n");
    auto r = run_words(fit_words("fit-arc", six, latin1, missing_in));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, latin1 + " 不是 UTF-8\n");

    const std::string wrong = dir.write("wrong.nc", "%\n(O7101 IS NOT HERE)\n%\n");
    r = run_words(fit_words("fit-arc", six, wrong, missing_in));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, wrong + " 看起來不是 P7 探測程式：找不到行首的 O7101\n");
    r = run_words(fit_words("fit-rapid", "1,2,3,4,5,6,7,8,9,10", wrong, missing_in));
    EXPECT_EQ(r.err, wrong + " 看起來不是 P4 探測程式：找不到行首的 O4101\n");

    // A good probe: now the machine file is read.
    std::string probe;
    for (int d = 7101; d <= 7106; ++d) {
        probe += "O" + std::to_string(d) + "\n#500 = 1\nG91 G01 F3000. X#500\nM98 P" + std::to_string(d + 10) +
                 "\nM30\n%\nO" + std::to_string(d + 10) + "\nG01 X-1.\nM99\n%\n";
    }
    const std::string good = dir.write("good.nc", probe);
    r = run_words(fit_words("fit-arc", six, good, missing_in));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("無法讀取 " + missing_in + "：", 0), 0u) << r.err;

    const std::string bad_in = dir.write("bad.toml", "name = \"\xFF\"\n");
    r = run_words(fit_words("fit-arc", six, good, bad_in));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, bad_in + " 不是 UTF-8\n");

    // A machine file the reader refuses is reported by the reader, as
    // `tarn machine` reports it, before any trial (it used to surface as the
    // fitter's start check).
    const std::string invalid_in = dir.write("invalid.toml", "schema = 99\n");
    const std::string out = dir.path() + "/out.toml";
    r = run_words(fit_words("fit-arc", six, good, invalid_in, out));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, run_words({"machine", invalid_in}).err);
    EXPECT_TRUE(r.err.starts_with("機台設定檔 " + invalid_in + " 有問題：schema：")) << r.err;
    EXPECT_EQ(read_file(invalid_in), "schema = 99\n");
    EXPECT_EQ(read_file(out), "");
}

// Every fit reads --in with the machine reader first: the template with a
// misspelt key is refused with the line of the key, nothing written.
TEST(FitCommands, AnInvalidMachineFileIsReportedByTheReader) {
    TempDir dir;
    std::string misspelt = compose_template_text("3axis").value();
    misspelt.replace(misspelt.find("\narc_min_feedrate") + 1, 16, "arc_min_feed");
    const std::string in = dir.write("in.toml", misspelt);
    const std::string out = dir.write("out.toml", "old = 1\n");
    const std::string expected = run_words({"machine", in}).err;
    ASSERT_TRUE(expected.starts_with("機台設定檔 " + in + " 有問題：motion_models[0].arc_min_feed：第 ")) << expected;
    struct Case {
        const char* command;
        const char* probe;
        const char* times;
    };
    const Case cases[] = {
        {"fit-rapid", "P4-rapid.nc", "1,2,3,4,5,6,7,8,9,10"},
        {"fit-cut", "P5-accel.nc", "1,2,3,4,5,6,7,8,9,10,11,12"},
        {"fit-arc", "P7-arc.nc", "1,2,3,4,5,6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string probe = std::string(TARN_SOURCE_DIR) + "/probes/" + c.probe;
        const auto r = run_words(fit_words(c.command, c.times, probe, in, out));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(read_file(out), "old = 1\n");
    }
}

TEST(FitCommands, WritesOnlyUpToEightPercent) {
    TempDir dir;
    const std::string out = dir.write("out.toml", "old = 1\n");
    FitReport report;
    report.machine_text = "new = 2\n";

    struct Case {
        double residual;
        int status;
        std::string out;
        std::string err;
        std::string file;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {8.01, 1, "", "  ✗ 沒有寫入 " + out + " —— 殘差 8.01% 代表形狀對不上。\n", "old = 1\n"},
        {nan, 1, "", "  ✗ 沒有寫入 " + out + " —— 殘差 NaN% 代表形狀對不上。\n", "old = 1\n"},
        {std::numeric_limits<double>::infinity(), 1, "", "  ✗ 沒有寫入 " + out + " —— 殘差 inf% 代表形狀對不上。\n",
         "old = 1\n"},
        {8.0, 0, "  已寫入 " + out + "\n", "", "new = 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.residual);
        report.residual = c.residual;
        StringSink sink_out;
        StringSink sink_err;
        EXPECT_EQ(write_fit_result(report, out, Streams{sink_out, sink_err}), c.status);
        EXPECT_EQ(sink_out.text(), c.out);
        EXPECT_EQ(sink_err.text(), c.err);
        EXPECT_EQ(read_file(out), c.file);
    }
}

TEST(FitCommands, AFailedWriteKeepsTheOldFile) {
    TempDir dir;
    const std::string out = dir.write("out.toml", "old = 1\n");
    FitReport report;
    report.machine_text = "new = 2\n";
    report.residual = 0.5;
    StringSink sink_out;
    StringSink sink_err;
    const auto fail_before_rename = [](const std::string&) { return false; };
    EXPECT_EQ(write_fit_result(report, out, Streams{sink_out, sink_err}, fail_before_rename), 1);
    EXPECT_EQ(sink_out.text(), "");
    // The reason is given, as calibrate gives it.
    EXPECT_EQ(sink_err.text(), "無法寫入 " + out + "：Input/output error\n");
    EXPECT_EQ(read_file(out), "old = 1\n");

    // A folder that does not exist.
    const std::string nowhere = dir.path() + "/no/such/folder/out.toml";
    StringSink err2;
    EXPECT_EQ(write_fit_result(report, nowhere, Streams{sink_out, err2}), 1);
    EXPECT_EQ(err2.text(), "無法寫入 " + nowhere + "：No such file or directory\n");
}

}  // namespace
}  // namespace tarn::cli
