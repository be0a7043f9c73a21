// `tarn probe` and `tarn calibrate`, and the probe programs they name.

#include "tarn/cli/calibration.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "tarn/calibrate/probe.hpp"
#include "tarn/cli/dump.hpp"
#include "tarn/config/templates.hpp"

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::read_file;
using testing::run_words;
using testing::TempDir;
using testing::names_in;

std::string template_text() {
    const ConfigResult<std::string> text = compose_template_text("3axis");
    EXPECT_TRUE(text.ok());
    return *text;
}

// ---- tarn probe --------------------------------------------------------------

TEST(ProbeCommand, ReportOfReadingsAndChanges) {
    TempDir dir;
    const std::string file = dir.write("p1.txt",
                                       "TARN_P1_V1\r\n"
                                       "AXES  3\r\n"
                                       "PRM_YES\r\n"
                                       "P_3401_0  0\r\n"
                                       "P_5115      0.800\r\n"
                                       "A_1660  1  1    1500.000\r\n"
                                       "A_1660  2  1    1200.000\r\n"
                                       "B_DELTA  0.0010\r\n"
                                       "B_SKIP 20\r\n"
                                       "\xff oops\r\n");
    const testing::RunResult r = run_words({"probe", file});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "探測輸出    P1 v1\n"
              "PRM[] 讀取  支援（走直接讀參數的路徑）\n"
              "受控軸數    3\n"
              "參數讀數    非軸型 2 筆，軸型 2 筆\n"
              "裸寫 X1     實際位移 0.001 —— 1 表示計算器型，0.001 表示 mm 為最小單位\n"
              "小數點型式  最小設定單位型（參數 3401#0）\n"
              "\n"
              "套到「三軸 · 一般」之後會改動 3 個欄位，校正等級 T0 控制器族預設 -> T1 參數檔：\n"
              "\n"
              "欄位                                    原值          新值      依據參數\n"
              "axes.0.cut_accel                         1500.000 ->   1500.000    1660  ← 與假設值相同（已確認）\n"
              "axes.1.cut_accel                         1500.000 ->   1200.000    1660\n"
              "canned.peck_clearance                       1.000 ->      0.800    5115\n"
              "\n"
              "讀不懂的 2 列（探測程式的版本可能比這一版的軟體新）：\n"
              "  B_SKIP 20\n"
              "  \xef\xbf\xbd oops\n");
}

// A print an editor saved with a byte-order mark reads as the same print.
TEST(ProbeCommand, ByteOrderMarkIsSkipped) {
    TempDir dir;
    const std::string print = "TARN_P1_V1\r\nAXES  3\r\nPRM_YES\r\nA_1660  2  1    1200.000\r\n";
    const testing::RunResult plain = run_words({"probe", dir.write("plain.txt", print)});
    const testing::RunResult marked = run_words({"probe", dir.write("marked.txt", "\xEF\xBB\xBF" + print)});
    EXPECT_EQ(marked.status, 0) << marked.err;
    EXPECT_EQ(marked.err, "");
    EXPECT_EQ(marked.out, plain.out);
    EXPECT_NE(marked.out.find("axes.1.cut_accel"), std::string::npos) << marked.out;
}

TEST(ProbeCommand, StatusesAndMessages) {
    TempDir dir;
    const std::string no_header = dir.write("plain.txt", "AXES 3\nP_1772 32\n");
    const std::string no_change = dir.write("prm_no.txt", "TARN_P1_V1\nAXES 3\nPRM_NO\n");

    testing::RunResult r = run_words({"probe", no_header});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "找不到 TARN_P1_V1 表頭 —— 這看起來不是 P1 探測程式的輸出。\n");

    r = run_words({"probe", no_change, "--machine", "5axis-table-table"});
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "PRM[] 讀取  不支援（只有行為推斷，讀不到參數值）");
    EXPECT_EQ(lines[5], "沒有任何欄位可套用。");
    EXPECT_EQ(lines[6], "讀到的參數編號都沒有已確認的意義對應（reference/PROVENANCE.md），");
    EXPECT_EQ(lines[7], "或者這台機器不支援 PRM[]。原始讀數仍在上面。");

    r = run_words({"probe"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");

    r = run_words({"probe", dir.path() + "/none.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "無法讀取 " + dir.path() + "/none.txt：No such file or directory\n");

    r = run_words({"probe", no_change, "--machine", dir.path() + "/none.toml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

// What P1 prints, as the expander's DPRNT capture shows it: the parser reads
// every row of it. Without parameter data every PRM[] reads empty, so the
// per-axis rows say "not readable" and vanish.
TEST(ProbePrograms, P1OutputReadsBack) {
    const std::string source = read_file(std::string(TARN_SOURCE_DIR) + "/probes/P1-semantic.nc");
    ASSERT_FALSE(source.empty());
    auto printed = [&](const std::string& program) {
        const std::string listing = print_expansion(program, dump_syntax("fanuc"));
        std::string out;
        for (const std::string& line : lines_of(listing.substr(listing.find("--- DPRNT"))))
            if (line.size() >= 2 && line.front() == '|' && line.back() == '|') out += line.substr(1, line.size() - 2) + "\n";
        return out;
    };
    auto with = [&](std::string_view from, std::string_view to) {
        std::string text = source;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos);
        return text.replace(at, from.size(), to);
    };

    const ProbeOutput three = parse_probe_output(printed(source));
    EXPECT_EQ(three.version, 1u);
    EXPECT_EQ(three.axes, 3u);
    EXPECT_TRUE(three.prm);
    EXPECT_EQ(three.modal.size(), 5u);
    EXPECT_EQ(three.params.size(), 8u);
    EXPECT_TRUE(three.axis_params.empty());
    EXPECT_TRUE(three.unrecognised.empty()) << three.unrecognised.front();

    const ProbeOutput five = parse_probe_output(printed(with("\n#500 = 3", "\n#500 = 5")));
    EXPECT_EQ(five.axes, 5u);
    EXPECT_EQ(five.params.size(), 17u);  // the nine rotary-centre parameters added
    EXPECT_TRUE(five.unrecognised.empty());

    const ProbeOutput bare = parse_probe_output(printed(with("\n#502 = 1", "\n#502 = 0")));
    EXPECT_FALSE(bare.prm);
    EXPECT_TRUE(bare.bare_x1_delta);
    EXPECT_TRUE(bare.params.empty());
    EXPECT_TRUE(bare.unrecognised.empty());
}

// The timing probes: the program numbers the commands name, the repeat
// counts the readings default to, and programs the expander reads without
// a finding.
TEST(ProbePrograms, TimingProbesHaveTheirPrograms) {
    struct Case {
        const char* file;
        std::vector<std::string> must_hold;
    };
    const Case cases[] = {
        {"P2-noncut.nc", {"\nO2001 ", "\nO2002 ", "\nT1 M06\n", "\nM30\n"}},
        {"P3-blocktime.nc", {"\nO3010 ", "\nO3011 ", "\nM98 P3020 L1\n", "\nM98 P3021 L1\n", "\nO3020 ", "\nO3021 "}},
        {"P9-spindle.nc", {"\nO9001 ", "\nO9002 ", "\nM98 P9011 L50\n", "\nM98 P9012 L50\n", "\nS6000\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = read_file(std::string(TARN_SOURCE_DIR) + "/probes/" + c.file);
        for (const std::string& piece : c.must_hold) EXPECT_NE(text.find(piece), std::string::npos) << piece;
        // Only P2 changes tools, only P9 turns the spindle.
        if (std::string_view(c.file) != "P2-noncut.nc") {
            EXPECT_EQ(text.find("M06"), std::string::npos);
        }
        if (std::string_view(c.file) != "P9-spindle.nc") {
            EXPECT_EQ(text.find("M03"), std::string::npos);
        }
        const std::string listing = print_expansion(text, dump_syntax("fanuc"));
        EXPECT_EQ(listing.find("--- diagnostics ---"), std::string::npos) << listing.substr(listing.find("---"));
    }
    // P3: the B pass runs 8000 blocks more than the A pass.
    const std::string p3 = read_file(std::string(TARN_SOURCE_DIR) + "/probes/P3-blocktime.nc");
    auto blocks_of = [&](std::string_view header) {
        std::size_t at = p3.find(header);
        const std::size_t end = p3.find("\nM99\n", at);
        std::size_t count = 0;
        for (at = p3.find('\n', at + 1) + 1; at < end; at = p3.find('\n', at) + 1) ++count;
        return count;
    };
    EXPECT_EQ(blocks_of("\nO3020 "), 2000u);
    EXPECT_EQ(blocks_of("\nO3021 "), 10000u);
}

// Words of a probe program outside its comments, one block per entry.
static std::vector<std::string> words_of_blocks(const std::string& text) {
    std::vector<std::string> blocks;
    for (const std::string& line : lines_of(text)) {
        std::string code;
        int depth = 0;
        for (char c : line) {
            if (c == '(') ++depth;
            else if (c == ')' && depth > 0) --depth;
            else if (depth == 0) code += c;
        }
        blocks.push_back(code);
    }
    return blocks;
}

// The letter followed by a digit, a sign or a point, not inside a longer name.
static bool has_word(const std::string& block, char letter) {
    for (std::size_t i = 0; i + 1 < block.size(); ++i) {
        if (block[i] != letter || (i > 0 && std::isalpha(static_cast<unsigned char>(block[i - 1])))) continue;
        const char next = block[i + 1];
        if (std::isdigit(static_cast<unsigned char>(next)) || next == '-' || next == '+' || next == '.' || next == '#' ||
            next == '[')
            return true;
    }
    return false;
}

// P9 turns the spindle and moves no axis (an X word only as a dwell time);
// P1 turns no spindle and changes no tool.
TEST(ProbePrograms, P9MovesNoAxisAndP1TurnsNoSpindle) {
    const std::string p9 = read_file(std::string(TARN_SOURCE_DIR) + "/probes/P9-spindle.nc");
    const std::string p1 = read_file(std::string(TARN_SOURCE_DIR) + "/probes/P1-semantic.nc");
    ASSERT_FALSE(p9.empty());
    ASSERT_FALSE(p1.empty());
    for (const std::string& block : words_of_blocks(p9)) {
        const bool dwell = block.find("G04") != std::string::npos;
        for (char axis : {'X', 'Y', 'Z', 'A', 'B', 'C', 'U', 'V', 'W'}) {
            if (axis == 'X' && dwell) continue;
            EXPECT_FALSE(has_word(block, axis)) << block;
        }
    }
    for (const std::string& block : words_of_blocks(p1)) {
        for (char letter : {'S', 'T'}) EXPECT_FALSE(has_word(block, letter)) << block;
        for (const char* code : {"M3", "M03", "M4", "M04", "M6", "M06", "M19"}) {
            const std::size_t at = block.find(code);
            const std::size_t end = at + std::string_view(code).size();
            const bool whole = at != std::string::npos && (at == 0 || !std::isalpha(static_cast<unsigned char>(block[at - 1]))) &&
                               (end >= block.size() || !std::isdigit(static_cast<unsigned char>(block[end])));
            EXPECT_FALSE(whole) << block;
        }
    }
}

// ---- tarn calibrate ----------------------------------------------------------

TEST(CalibrateCommand, InPlaceKeepsModeAndPrintsRows) {
    TempDir dir;
    const std::string path = dir.write("m.toml", template_text());
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const testing::RunResult r = run_words({"calibrate", "--in", path, "--out", path, "--p2a", "5.1", "--p2b",
                                            "151.1", "--p3a", "10", "--p3b", "25", "--p9a", "40", "--p9b", "41"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "計時探測\n"
              "  程式起訖    5.100 秒   ±2.5%\n"
              "  換刀        7.300 秒   ±0.2%\n"
              "  段處理      1.875 ms   ±2.7%\n"
              "  主軸升速    這台機台不等主軸到速 —— 升速視為瞬時\n"
              "  已寫入 " + path + "\n"
              "\n"
              "⚠ 兩趟的差值太小，±1 秒的解析度佔了 3%。\n"
              "  把 O3010 與 O3011 的 M98 那一行改成 L4，兩支都跑一次，\n"
              "  再用 --p3-repeats 4 重算。\n"
              "\n"
              "＊ 主軸：兩趟的差值在 ±1 秒之內，也就是控制器沒有等主軸到速\n"
              "  （主軸到速檢查 SAR 沒開）。升速與後面的接近動作重疊，\n"
              "  對循環時間的貢獻是零。\n"
              "  設定檔那一格填的是「視為瞬時」的代用值 60000 rpm/s，\n"
              "  **不是主軸真的這麼快**。\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const ConfigResult<Machine> m = parse_machine(read_file(path));
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->non_cutting.tool_change, 7.3);
    EXPECT_EQ(m->non_cutting.spindle_accel_rpm_per_s, 60000.0);
    EXPECT_EQ(m->motion_models[0].block_processing_time, 0.001875);
    EXPECT_EQ(m->measured.size(), 4u);
    // Measured on this machine: the file is probed now.
    EXPECT_EQ(m->calibration, CalibrationLevel::T2);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.toml"});
}

// A machine file an editor saved with a byte-order mark is read, estimated
// with and calibrated in place; the mark stays where it was.
TEST(CalibrateCommand, ByteOrderMarkIsReadAndKept) {
    TempDir dir;
    const std::string path = dir.write("bom.toml", "\xEF\xBB\xBF" + template_text());
    const std::string program = dir.write("p.nc", "G0 X10\nG1 X20 F600\nM30\n");
    const testing::RunResult summary = run_words({"machine", path});
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.err, "");
    const testing::RunResult estimate = run_words({"estimate", program, "--machine", path});
    EXPECT_EQ(estimate.status, 0) << estimate.err;
    const testing::RunResult r = run_words({"calibrate", "--in", path, "--out", path, "--p2a", "5", "--p2b", "85"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string written = read_file(path);
    EXPECT_TRUE(written.starts_with("\xEF\xBB\xBF" + template_text().substr(0, 20))) << written.substr(0, 40);
    const ConfigResult<Machine> m = parse_machine(written);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->non_cutting.program_overhead, 5.0);
    EXPECT_EQ(m->calibration, CalibrationLevel::T2);
}

TEST(CalibrateCommand, OutThroughSymbolicLinkKeepsTheLink) {
    TempDir dir;
    const std::string in = dir.write("in.toml", template_text());
    const std::string target = dir.write("target.toml", "old\n");
    const std::string link = dir.path() + "/link.toml";
    fs::create_symlink(target, link);
    const testing::RunResult r = run_words({"calibrate", "--in", in, "--out", link, "--p2a", "5", "--p2b", "25"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(read_file(target).find("\ntool_change = 1.0000"), std::string::npos);
    EXPECT_EQ(read_file(in), template_text());
}

TEST(CalibrateCommand, UsageAndReadingsMessages) {
    TempDir dir;
    const std::string in = dir.write("in.toml", template_text());
    const std::string out = dir.path() + "/out.toml";

    testing::RunResult r = run_words({"calibrate", "--in", in, "--p2a", "5", "--p2b", "9"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("tarn — Tarnwick\n"));

    r = run_words({"calibrate", "--in", in, "--out", out, "--p2b", "9", "--p3b", "1", "--p2a-runs", "3"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "至少要給一組讀數，而且每一組都要兩趟：\n"
              "  P2  --p2a（O2001 只有 M30，跑幾次的平均秒數）\n"
              "      --p2b（O2002 換刀那一支的秒數）\n"
              "  P3  --p3a（O3010 的秒數）  --p3b（O3011 的秒數）\n"
              "  P9  --p9a（O9001 的秒數）  --p9b（O9002 的秒數）\n"
              "\n"
              "一趟量不出任何東西 —— 這些探測靠的是兩趟相減。\n");
    EXPECT_FALSE(fs::exists(out));

    // The readings go in as typed: "--p2a-runs" becomes p2a_runs.
    r = run_words({"calibrate", "--in", in, "--out", out, "--p2a", "5", "--p2b", "25", "--p2a-runs", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  程式起訖    5.000 秒   ±5.8%\n"), std::string::npos);
}

// Every reading option with a value it cannot read, whatever the other
// readings: the option and the value named, status 2, nothing written. An
// option given last, without a value, has an empty one.
TEST(CalibrateCommand, UnreadableReadingsAreNamed) {
    TempDir dir;
    const std::string in = dir.write("in.toml", template_text());
    const std::string out = dir.path() + "/out.toml";
    const std::string options[] = {"--p2a", "--p2a-runs", "--p2b", "--p2b-changes", "--p3a",
                                   "--p3b", "--p3-repeats", "--p9a", "--p9b", "--p9-repeats"};
    const std::string pieces[] = {"1:25", "abc", "5,5", "0:40.72", "", "1 25", "85s", "\xEF\xBC\x98\xEF\xBC\x95", "\xE2\x88\x92" "5"};
    for (const std::string& option : options) {
        const bool count = option.ends_with("runs") || option.ends_with("changes") || option.ends_with("repeats");
        const std::string what = count ? "」不是次數\n" : "」不是秒數\n";
        std::vector<std::string> typed(std::begin(pieces), std::end(pieces));
        // A count that is no whole number of at least 1 is refused as "abc" is.
        if (count) typed.insert(typed.end(), {"0", "-3", "2.5", "1e12"});
        for (const std::string& piece : typed) {
            SCOPED_TRACE(option + " " + piece);
            // The bad option first, so that it is the one its name finds;
            // good pairs after it would otherwise be written.
            const testing::RunResult r = run_words({"calibrate", "--in", in, "--out", out, option, piece, "--p2a", "5",
                                                    "--p2b", "85", "--p3a", "10", "--p3b", "90"});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, option + " 的值「" + piece + what);
            EXPECT_FALSE(fs::exists(out));
        }
        SCOPED_TRACE(option + " last");
        const std::string pair = option.starts_with("--p9") ? "--p2" : "--p9";
        const testing::RunResult last =
            run_words({"calibrate", "--in", in, "--out", out, pair + "a", "40", pair + "b", "90", option});
        EXPECT_EQ(last.status, 2);
        EXPECT_EQ(last.err, option + " 後面少了值 —— 要寫成 " + option + " <值>\n");
    }
    // White space around a value is no part of it; a control character in
    // one is shown harmless.
    testing::RunResult r = run_words({"calibrate", "--in", in, "--out", out, "--p2a", " 5 ", "--p2b", "\t85\xe3\x80\x80"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_words({"calibrate", "--in", in, "--out", out, "--p2a", "5", "--p2b", "8\x1b[2J5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "--p2b 的值「8\xEF\xBF\xBD[2J5」不是秒數\n");
}

// A machine file saved with CR LF line ends keeps them on every line the
// calibration rewrites or adds; one saved with LF gets no CR. Apart from the
// line ends the two results are the same.
TEST(CalibrateCommand, LineEndsOfTheMachineFileAreKept) {
    TempDir dir;
    const std::string lf = template_text();
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    auto calibrated = [&](const std::string& name, const std::string& text) {
        const std::string path = dir.write(name, text);
        const testing::RunResult r = run_words({"calibrate", "--in", path, "--out", path, "--p2a", "5.1", "--p2b",
                                                "151.1", "--p3a", "10", "--p3b", "90", "--p9a", "40", "--p9b", "70"});
        EXPECT_EQ(r.status, 0) << r.err;
        return read_file(path);
    };
    const std::string from_lf = calibrated("lf.toml", lf);
    const std::string from_crlf = calibrated("crlf.toml", crlf);
    EXPECT_EQ(from_lf.find('\r'), std::string::npos);
    ASSERT_NE(from_lf, lf);
    std::string expected;
    for (char c : from_lf) {
        if (c == '\n') expected += '\r';
        expected += c;
    }
    EXPECT_EQ(from_crlf, expected);
}

// Every failure after the options: message, status 1, "--out" unchanged
// and no temporary file left in its folder.
TEST(CalibrateCommand, FailuresLeaveOutUntouched) {
    TempDir dir;
    const std::string good = dir.write("good.toml", template_text());
    const std::string latin1 = dir.write("latin1.toml", "name = \"M\xe4\"\n");
    const std::string out = dir.write("out.toml", "previous contents\n");
    // The template with a misspelt key: the machine reader's message, as
    // `tarn machine` prints it.
    std::string misspelt = template_text();
    misspelt.replace(misspelt.find("\narc_min_feedrate") + 1, 16, "arc_min_feed");
    const std::string invalid = dir.write("invalid.toml", misspelt);
    const testing::RunResult checked = run_words({"machine", invalid});
    ASSERT_EQ(checked.status, 1);
    ASSERT_TRUE(checked.err.starts_with("機台設定檔 " + invalid + " 有問題：motion_models[0].arc_min_feed：第 ")) << checked.err;
    struct Case {
        std::vector<std::string> words;
        std::string err;
    };
    const Case cases[] = {
        {{"--in", invalid, "--p2a", "5", "--p2b", "65"}, checked.err},
        // A difference too small for the reading resolution: refused, not written.
        // The console names its option: a new run without it would compute a
        // block time L times too large.
        {{"--in", good, "--p3a", "1.60", "--p3b", "1.62"},
         "這組讀數說不通：段處理時間 ±2041.2%，超過 20% —— 兩趟的差值太小，沒有寫入。"
         "把 O3010 與 O3011 的 M98 那一行改成 L999，兩支都跑一次，再用 --p3-repeats 999 重算。\n"},
        {{"--in", good, "--p9a", "40", "--p9b", "42.04"},
         "這組讀數說不通：主軸升速 ±20.0%，超過 20% —— 兩趟的差值太小，沒有寫入。"
         "把 O9001 與 O9002 的 M98 那一行改成 L999，兩支都跑一次，再用 --p9-repeats 999 重算。\n"},
        // A value beyond the machine file's range names the readings, never "our bug".
        {{"--in", good, "--p2a", "5", "--p2b", "100000"},
         "這組讀數說不通：由讀數（O2001 的平均秒數 5、O2002 的秒數 100000）算出來的換刀時間超出設定檔允許的範圍，"
         "沒有寫入：non_cutting.tool_change：必須在 0~3600 秒之間，實際是 4999.75。請檢查這幾個讀數\n"},
        {{"--in", dir.path() + "/none.toml", "--p2a", "5", "--p2b", "6"},
         "無法讀取 " + dir.path() + "/none.toml：No such file or directory\n"},
        {{"--in", latin1, "--p2a", "5", "--p2b", "6"}, latin1 + " 不是 UTF-8\n"},
        {{"--in", good, "--p2a", "6", "--p2b", "5"},
         "這組讀數說不通：換刀那一趟（5 秒）比不換刀那一趟（6 秒）還短 —— 兩趟大概記反了\n"},
        {{"--in", good, "--p9a", "-1", "--p9b", "5"}, "這組讀數說不通：O9001 的秒數 不是一個有限的非負秒數\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"calibrate", "--out", out};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const testing::RunResult r = run_words(words);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(out), "previous contents\n");
    }

    // Replies the command cannot use.
    const std::string machine = template_text();
    struct ReplyCase {
        std::string reply;
        std::string err_start;  // the whole message up to its variable part
    };
    const ReplyCase replies[] = {
        {"OK", "內部錯誤：校正沒有回傳任何東西\n"},
        {"", "內部錯誤：校正沒有回傳任何東西\n"},
        {"ERR\n  說不通的理由 \n", "這組讀數說不通：說不通的理由\n"},
        // The first line must be exactly "OK".
        {"OK\r\ntool_change\t1\t0\t0\t\n---\n" + machine, "這組讀數說不通：tool_change\t1"},
        {"OK\ntool_change\t1\t0\t0\t\n", "內部錯誤：校正的輸出少了設定檔\n"},
        {"OK\n---\n[broken\n", "改寫之後的設定檔不合法（這是我們的 bug）：TOML 語法錯誤："},
    };
    for (const ReplyCase& c : replies) {
        SCOPED_TRACE(c.reply.substr(0, 20));
        StringSink o;
        StringSink e;
        EXPECT_EQ(handle_calibration_reply(c.reply, out, Streams{o, e}), 1);
        EXPECT_EQ(o.text(), "");
        EXPECT_TRUE(e.text().starts_with(c.err_start)) << e.text();
        EXPECT_TRUE(e.text().ends_with("\n"));
        EXPECT_EQ(read_file(out), "previous contents\n");
    }

    // A folder that cannot take the file.
    const std::string blocked = dir.path() + "/missing/out.toml";
    const testing::RunResult r =
        run_words({"calibrate", "--in", good, "--out", blocked, "--p2a", "5", "--p2b", "65"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "無法寫入 " + blocked + "：No such file or directory\n");
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"good.toml", "invalid.toml", "latin1.toml", "out.toml"}));
}

// Row rendering of replies: units and scale, thresholds of the advice.
TEST(CalibrateCommand, RowsAndAdvice) {
    TempDir dir;
    const std::string out = dir.path() + "/out.toml";
    const std::string machine = template_text();
    struct Case {
        std::string rows;
        std::string printed;
    };
    const Case cases[] = {
        {"block_processing_time\t0.0042\t0.01\t0\t\n", "計時探測\n  段處理      4.200 ms   ±1.0%\n  已寫入 " + out + "\n"},
        // A block time of a few µs keeps four significant digits.
        {"block_processing_time\t0.0000025025025025025025\t0.0204\t0\t\n",
         "計時探測\n  段處理      0.002503 ms   ±2.0%\n  已寫入 " + out + "\n"},
        // Exactly 5 % and no repeat count: no advice.
        {"tool_change\t4\t0.05\t0\t\n", "計時探測\n  換刀        4.000 秒   ±5.0%\n  已寫入 " + out + "\n"},
        {"tool_change\t4\t0.125\t0\t\n",
         "計時探測\n  換刀        4.000 秒   ±12.5%\n  已寫入 " + out +
             "\n\n⚠ 換刀    的兩趟差值太小，控制器 ±1 秒的解析度就佔了 12%。\n"
             "  把換刀那一支的次數加大再跑一次，差值到 60 秒以上最好。\n"},
        {"spindle_accel_rpm_per_s\t6000\t0.04\t+60\t\n",
         "計時探測\n  主軸升速    6000.000 rpm/s   ±4.0%\n  已寫入 " + out +
             "\n\n⚠ 兩趟的差值太小，±1 秒的解析度佔了 4%。\n"
             "  把 O9001 與 O9002 的 M98 那一行改成 L60，兩支都跑一次，\n"
             "  再用 --p9-repeats 60 重算。\n"},
        // Unknown keys show as themselves; short and empty lines are skipped;
        // unreadable numbers show as NaN.
        // A spread that is no share of the value is never "±inf%"; more tool
        // changes are advised for the tool-change row alone.
        {"\nx\ty\tz\nrapid_accel\tabc\tinf\tq\r\n", "計時探測\n  rapid_accel    NaN    ±—\n  已寫入 " + out + "\n"},
        // An O2001 of 0 on a whole-second screen: under half a second.
        {"program_overhead\t0\tinf\t0\t\ntool_change\t7\t0.3\t0\t\n",
         "計時探測\n  程式起訖    0.000 秒   ±0.5 秒\n  換刀        7.000 秒   ±30.0%\n  已寫入 " + out +
             "\n\n⚠ 換刀    的兩趟差值太小，控制器 ±1 秒的解析度就佔了 30%。\n"
             "  把換刀那一支的次數加大再跑一次，差值到 60 秒以上最好。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        StringSink o;
        StringSink e;
        EXPECT_EQ(handle_calibration_reply("OK\n" + c.rows + "---\n" + machine, out, Streams{o, e}), 0);
        EXPECT_EQ(e.text(), "");
        EXPECT_EQ(o.text(), c.printed);
        EXPECT_EQ(read_file(out), machine);
    }
}

TEST(CalibrateCommand, SeparatorLine) {
    EXPECT_FALSE(split_at_separator_line("OK\n--\n"));
    const auto parts = split_at_separator_line("a---\nb---\nc");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->first, "a");
    EXPECT_EQ(parts->second, "b---\nc");
}

}  // namespace
}  // namespace tarn::cli
