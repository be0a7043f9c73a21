// The fitters' writers, reports and error paths (whole fits are in
// tests/slow).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fit_fixture.hpp"
#include "tarn/calibrate/apply.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/fit/fit.hpp"
#include "../src/fit_steps.hpp"
#include "tarn/session/session.hpp"

namespace tarn {
namespace {

using testing::fit_machine;

std::size_t count_of(std::string_view text, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// ---- trials ------------------------------------------------------------------

TEST(TrialTiming, FailsOnAnUnreadableMachineOrAnEmptyRun) {
    const std::vector<std::string> runs = {"%\nO1\nG91 G0 X10.\nM30\n%\n"};
    const auto ok = time_trial_runs(fit_machine(), runs);
    ASSERT_TRUE(ok.has_value());
    EXPECT_GT(ok->front(), 0.0);
    EXPECT_FALSE(time_trial_runs("schema = 1\n[[axes]]\nname = 5\n", runs).has_value());
    // No motion and no program overhead: a total of zero fails the trial.
    const std::vector<std::string> empty = {"%\nO1\nM30\n%\n", runs.front()};
    EXPECT_FALSE(time_trial_runs(fit_machine(), empty).has_value());
}

// A fit keeps one Session for all its trials: the totals must be those of a
// fresh Session, bit for bit, whatever ran on it before (larger and smaller
// windows, a failed trial, other machines).
TEST(TrialTiming, ASharedSessionGivesTheTotalsOfAFreshOne) {
    const auto runs = build_p5_runs(testing::tiny_p5(), 200.0).value();
    const std::string machine = fit_machine();
    const CutContext context{machine, 1500.0};
    const std::vector<std::vector<double>> trials = {
        {1500.0, 600.0, 0.01}, {20000.0, 1.0, 0.5}, {100.0, 20000.0, 0.0005}, {2500.0, 900.0, 0.03},
    };
    Session shared;
    for (int round = 0; round < 2; ++round) {
        for (const std::vector<double>& values : trials) {
            const auto fresh = time_cut_trial(context, runs, values);
            const auto reused = time_cut_trial(context, runs, values, &shared);
            ASSERT_TRUE(fresh.has_value());
            ASSERT_TRUE(reused.has_value());
            EXPECT_EQ(*fresh, *reused) << values[0];
        }
        EXPECT_FALSE(time_trial_runs("not a machine", runs, &shared).has_value());
    }
}

// The probes are Fanuc programs: a file naming another controller times them
// as Fanuc all the same, run for run, in every fitter's runs.
TEST(TrialTiming, ProbesReadAsFanucWhateverControllerTheFileNames) {
    const std::vector<std::vector<std::string>> probe_runs = {
        build_p4_runs(testing::tiny_p4(), 500.0).value(),
        build_p5_runs(testing::tiny_p5(), 200.0).value(),
        build_p7_runs(testing::tiny_p7(), 200.0).value(),
    };
    const std::string top = "rapid_in_position_time = 0.05\n";
    for (const std::vector<std::string>& runs : probe_runs) {
        const auto fanuc = time_trial_runs(fit_machine(top + "controller = \"fanuc\"\n"), runs);
        ASSERT_TRUE(fanuc.has_value());
        EXPECT_EQ(time_trial_runs(fit_machine(top), runs), fanuc);
        for (const char* controller : {"siemens", "heidenhain"}) {
            Session shared;
            const std::string machine = fit_machine(top + "controller = \"" + controller + "\"\n");
            EXPECT_EQ(time_trial_runs(machine, runs), fanuc) << controller;
            EXPECT_EQ(time_trial_runs(machine, runs, &shared), fanuc) << controller;
        }
    }
}

// A short slice of the truth table on the tiny probes: the same readings fit
// alike from a file naming any controller, and a quick machine whose squares
// all reach the feed gets a travel to run the probe with which, followed,
// writes every value near the truth.
TEST(CutFit, AnyControllerAndATravelThatBringsEveryValueOut) {
    const std::string probe = testing::tiny_p5();
    const std::vector<double> truth{9000.0, 300.0, 0.01};
    const auto readings = [&](double travel) {
        const auto runs = build_p5_runs(probe, travel).value();
        std::vector<double> t = time_cut_trial(CutContext{fit_machine(), 1500.0}, runs, truth).value();
        for (double& v : t) v = std::round(v * 1000.0) / 1000.0;
        return t;
    };
    const std::string top = "rapid_in_position_time = 0.05\n";
    double travel = 200.0;
    std::vector<double> measured = readings(travel);
    const std::vector<double> resolution(measured.size(), 0.001);
    std::optional<FitReport> fanuc;
    for (const char* controller : {"fanuc", "siemens", "heidenhain"}) {
        SCOPED_TRACE(controller);
        const std::string file = fit_machine(top + "controller = \"" + controller + "\"\n");
        const auto runs = build_p5_runs(probe, travel).value();
        const ProbeSource source{probe, travel};
        const Result<FitReport> got = fit_cut(file, runs, measured, resolution, &source);
        ASSERT_TRUE(got.ok()) << got.error().text;
        if (!fanuc) {
            fanuc = *got;
            continue;
        }
        EXPECT_EQ(got->values, fanuc->values);
        EXPECT_EQ(got->written, fanuc->written);
        EXPECT_EQ(got->refusal, fanuc->refusal);
        EXPECT_EQ(got->advised_travel, fanuc->advised_travel);
    }
    // The squares of 200 mm reach the feed and the corners hardly slow it:
    // not every value is brought out, and a shorter travel is advised.
    ASSERT_NE(fanuc->written, std::vector<bool>(3, true)) << fanuc->report;
    ASSERT_TRUE(fanuc->advised_travel.has_value()) << fanuc->report;
    EXPECT_LT(*fanuc->advised_travel, travel);
    travel = *fanuc->advised_travel;
    measured = readings(travel);
    const auto runs = build_p5_runs(probe, travel).value();
    const ProbeSource source{probe, travel};
    const Result<FitReport> again = fit_cut(fit_machine(), runs, measured, resolution, &source);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->refusal, FitRefusal::None) << again->report;
    for (std::size_t j = 0; j < truth.size(); ++j) {
        ASSERT_TRUE(again->written[j]) << j << "\n" << again->report;
        EXPECT_NEAR(again->values[j], truth[j],
                    std::max(0.03 * truth[j], 3.0 * again->spreads[j] * again->values[j]))
            << again->report;
    }
}

// ---- values as the advice prints them ----------------------------------------

// A value to write is printed inside the range the readings allow, however
// close to its edge it lies; the range is printed outwards, so the value
// printed lies inside the range printed too.
TEST(ShownValues, AValueToWriteStaysInsideItsRange) {
    struct Case {
        double value, lower, upper;
        const char* shown;
    };
    const Case cases[] = {
        {737.46, 700.0, 800.0, "737"},          // well inside: nearest
        {229.46, 229.46, 300.0, "230"},         // on the lower edge: nearest (229) is below it
        {737.6, 700.0, 737.6, "737"},           // on the upper edge: nearest (738) is above it
        {229.46, 229.46, 229.48, "229.46"},     // narrower than a unit of the third digit
        {99.96, 99.9, 99.97, "99.9"},           // nearest crosses the decade (100), above the range
        {0.000512, 0.000512, 0.0006, "0.000512"},
        {20000.0, 15000.0, 20000.0, "20000"},
        {0.0095, 0.0095, 0.0095, "0.0095"},     // a range of one value
    };
    for (const Case& c : cases) {
        const std::string text = shown_within(c.value, c.lower, c.upper);
        EXPECT_EQ(text, c.shown) << c.value;
        const double back = parse_decimal(text).value();
        EXPECT_GE(back, c.lower) << text;
        EXPECT_LE(back, c.upper) << text;
    }
    // Ends of ranges given to the third digit are printed as they are, not a
    // unit outwards.
    EXPECT_EQ(shown_value(0.123, ShownRounding::Down), "0.123");
    EXPECT_EQ(shown_value(0.123, ShownRounding::Up), "0.123");
    EXPECT_EQ(shown_value(229.46, ShownRounding::Down), "229");
    EXPECT_EQ(shown_value(229.46, ShownRounding::Up), "230");
    EXPECT_EQ(shown_value(99.96, ShownRounding::Up), "100");
    // The end of a range nearest the file's value, which the readings rule
    // out, gets the digits that keep that value outside the printed range.
    EXPECT_EQ(shown_range_end(10868.0, ShownRounding::Up, 10900.0), "10870");
    EXPECT_EQ(shown_range_end(10868.0, ShownRounding::Up, 20000.0), "10900");
    EXPECT_EQ(shown_range_end(10868.0, ShownRounding::Up, 10000.0), "10900");  // inside: nothing to keep out
    EXPECT_EQ(shown_range_end(5873.4, ShownRounding::Down, 5870.0), "5873");
    EXPECT_EQ(shown_range_end(5873.4, ShownRounding::Down, 5873.3), "5873.4");
    EXPECT_EQ(shown_range_end(5873.4, ShownRounding::Down, 1500.0), "5870");
    // Values near the edges of ranges across many decades.
    std::uint64_t state = 12345;
    const auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (int n = 0; n < 2000; ++n) {
        const double lower = std::pow(10.0, -4.0 + 9.0 * next());
        const double upper = lower * (1.0 + 0.02 * next() * next());
        const double value = next() < 0.5 ? (next() < 0.5 ? lower : upper) : lower + (upper - lower) * next();
        const std::string text = shown_within(value, lower, upper);
        const double back = parse_decimal(text).value();
        EXPECT_TRUE(back >= lower && back <= upper) << value << " in " << lower << " .. " << upper << ": " << text;
        EXPECT_GE(back, parse_decimal(shown_value(lower, ShownRounding::Down)).value()) << text;
        EXPECT_LE(back, parse_decimal(shown_value(upper, ShownRounding::Up)).value()) << text;
    }
}

// ---- rapid -------------------------------------------------------------------

TEST(RapidFit, WriterTouchesEveryEntryAndOnlyTheTopSettlingTime) {
    std::string base = fit_machine();
    base += "\n[[dynamics]]\nrapid_velocity = 1\nrapid_in_position_time = 9\n";
    const std::vector<double> values{30000.5, 2500.0, 0.04, 50000.0};
    const std::string text = write_rapid_fit(base, values);
    EXPECT_EQ(count_of(text, "rapid_velocity = 30000.500000\n"), 4u);
    EXPECT_EQ(count_of(text, "rapid_accel = 2500.000000\n"), 3u);
    EXPECT_EQ(count_of(text, "jerk = 50000.000000\n"), 3u);
    EXPECT_NE(text.find("rapid_in_position_time = 0.040000   # settle\n"), std::string::npos);
    EXPECT_NE(text.find("rapid_in_position_time = 9\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with(
        "\n[[measured]]\nkey = \"rapid_velocity\"\n\n[[measured]]\nkey = \"rapid_accel\"\n"
        "\n[[measured]]\nkey = \"rapid_in_position_time\"\n\n[[measured]]\nkey = \"jerk\"\n"
        "\n[[measured]]\nkey = \"cascade\"\n"));
    // Written again, the records are not repeated.
    EXPECT_EQ(count_of(write_rapid_fit(text, values), "[[measured]]"), 5u);
}

TEST(RapidFit, ReportLinesFlagsAndParagraphs) {
    const std::string same = rapid_fit_report(std::vector<double>{36000.0, 3000.0, 0.001, 1000000.0}, 2, 2, 9.5);
    EXPECT_EQ(same,
              "  rapid_velocity             36000.0000 mm/min\n"
              "  rapid_accel                 3000.0000 mm/s²\n"
              "  rapid_in_position_time         0.0010 秒   ⚠ 貼邊界 —— 模型在用它補別的缺口，不要引用這個值\n"
              "  jerk                     1000000.0000 mm/s³   ⚠ 貼邊界 —— 模型在用它補別的缺口，不要引用這個值\n"
              "  cascade                         2 / 2 （連續切削／精確停止；1 梯形、2 鐘形、3 更高階）\n"
              "  殘差（相對 RMSE）                9.50 %\n"
              "\n"
              "  ⚠ 兩個平滑模式選到同一個 cascade。P4 分開參數靠的是\n"
              "    「G61 之下 jerk 恰好不出現」，而那要精確停止是梯形。\n"
              "    兩邊一樣的話 jerk 與到位穩定時間又共線了。\n"
              "    **總工時的預估仍然可信（實測 3% 以內），逐項的值不要引用。**\n"
              "\n"
              "  ⚠ 殘差太大。這通常不是參數沒調好，是**曲線的形狀對不上** ——\n"
              "    這台機器的加減速型式可能是我們沒有模型的那一種（指數型，\n"
              "    Fanuc 參數 1610#0 = 0）。那時結果不可信，不要寫進設定檔。\n");
    const std::string differ = rapid_fit_report(std::vector<double>{89910.0, 300.29999999999995, 0.03, 60000.0}, 1, 2, 8.0);
    EXPECT_EQ(count_of(differ, "貼邊界"), 2u);
    EXPECT_NE(differ.find("           1 / 2 （"), std::string::npos);
    EXPECT_EQ(differ.find("⚠ 兩個平滑模式"), std::string::npos);
    EXPECT_EQ(differ.find("殘差太大"), std::string::npos);
}

TEST(RapidFit, Errors) {
    const std::vector<std::string> nine(9, "%\nO1\nG91 G0 X1.\nM30\n%\n");
    EXPECT_EQ(fit_rapid(fit_machine(), nine, std::vector<double>(9, 1.0)).error().text,
              "程式與讀數的個數對不上：9 支程式、10 個秒數");
    const std::vector<std::string> ten(10, "%\nO1\nG91 G0 X1.\nM30\n%\n");
    EXPECT_EQ(fit_rapid("not a machine", ten, std::vector<double>(10, 1.0)).error().text,
              "四種 cascade 組合都跑不動 —— 設定檔不合法，或探測程式切錯了（不是我們的 P4）");
    EXPECT_FALSE(search_rapid_fit("not a machine", ten, std::vector<double>(10, 1.0)).has_value());
}

// ---- cut -----------------------------------------------------------------------

TEST(CutFit, BaseAccelerationOfTheFirstAxisEntry) {
    struct Case {
        const char* label;
        std::string text;
        bool ok;
        double base;
        const char* error;
    };
    const char* missing = "設定檔裡找不到 [[axes]] 的 cut_accel";
    const Case cases[] = {
        {"trailing comment", "[[axes]]\nname = \"X\"\ncut_accel = 1500 # X\n", true, 1500.0, ""},
        {"indented, CR LF", "[[axes]]\r\n  cut_accel=2000.5\r\n", true, 2000.5, ""},
        {"commented-out line skipped", "[[axes]]\n# cut_accel = 9\ncut_accel = 800\n", true, 800.0, ""},
        {"first line counts", "[[axes]]\ncut_accel = 700\ncut_accel = 900\n", true, 700.0, ""},
        {"first entry lacks it", "[[axes]]\nname = \"X\"\n[[axes]]\ncut_accel = 1500\n", false, 0, missing},
        {"before any entry", "cut_accel = 1500\n[[axes]]\nname = \"X\"\n", false, 0, missing},
        {"other section first", "[non_cutting]\ncut_accel = 5\n[[axes]]\ncut_accel = 1200\n", true, 1200.0, ""},
        {"similar key", "[[axes]]\ncut_accel_max = 5\ncut_accel = 1100\n", true, 1100.0, ""},
        {"value does not read", "[[axes]]\ncut_accel = fast\ncut_accel = 1100\n", false, 0, missing},
        {"zero", "[[axes]]\ncut_accel = 0\n", false, 0, "設定檔的 cut_accel 是 0 —— 不能當縮放基準"},
        {"negative", "[[axes]]\ncut_accel = -2.5\n", false, 0, "設定檔的 cut_accel 是 -2.5 —— 不能當縮放基準"},
        {"empty text", "", false, 0, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<double> got = read_base_accel(c.text);
        ASSERT_EQ(got.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(got.value(), c.base);
        } else {
            EXPECT_EQ(got.error().text, c.error);
        }
    }
}

TEST(CutFit, ScalingKeepsTheAxisRatiosAndTheLayout) {
    const std::string text =
        "[[axes]]\n  cut_accel = 1500   # X\r\n# cut_accel = 9\n[[axes]]\ncut_accel=1200\n"
        "[[dynamics]]\ncut_accel = 600 # slow\ncut_accel = ?\ncut_accel_x = 5\n";
    EXPECT_EQ(scale_everywhere(text, "cut_accel", 2.0),
              "[[axes]]\n  cut_accel = 3000.000000   # X\r\n# cut_accel = 9\n[[axes]]\ncut_accel = 2400.000000\n"
              "[[dynamics]]\ncut_accel = 1200.000000   # slow\ncut_accel = ?\ncut_accel_x = 5\n");

    // A fitted 3000 on a base of 1500: X 3000, Z 2400, reported as x2.000.
    const std::string base = fit_machine();
    const CutContext context{base, 1500.0};
    const std::string written = write_cut_fit(context, std::vector<double>{3000.0, 700.0, 0.02});
    EXPECT_EQ(count_of(written, "cut_accel = 3000.000000   # mm/s2\n"), 2u);
    EXPECT_EQ(count_of(written, "cut_accel = 2400.000000\n"), 1u);
    EXPECT_NE(written.find("name = \"continuous\"\ncascade = 2\nlookahead_blocks = 20\ncorner_axis_velocity_delta = 700.000000\n"),
              std::string::npos);
    EXPECT_NE(written.find("in_position_check = true\nin_position_time = 0.020000\n"), std::string::npos);
    EXPECT_NE(written.find("in_position_check = false\nin_position_time = 0\n"), std::string::npos);
    EXPECT_TRUE(written.ends_with("\n[[measured]]\nkey = \"cut_accel\"\n\n[[measured]]\nkey = "
                                  "\"corner_axis_velocity_delta\"\n\n[[measured]]\nkey = \"in_position_time\"\n"));
    // Always from the caller's text: writing twice does not compound.
    EXPECT_EQ(write_cut_fit(context, std::vector<double>{3000.0, 700.0, 0.02}), written);

    const std::string report = cut_fit_report(std::vector<double>{3000.0, 600.0, 0.01}, 1500.0, 1.234);
    // The name column counts display columns (it counted characters), so the
    // full-width brackets no longer push the value out of line.
    EXPECT_EQ(report,
              "  cut_accel（X）                  3000.0000 mm/s²\n"
              "  corner_axis_velocity_delta       600.0000 mm/min\n"
              "  in_position_time                   0.0100 秒\n"
              "  Y 與 Z 的切削加速度按範本比例縮放 x2.000（推出來的，不是量到的）\n"
              "  推出的濾波時間常數                    3.3 ms   與插補後濾波一致（Fanuc 1772 的範圍是 0~200 ms）\n"
              "  殘差（相對 RMSE）                    1.23 %\n");
}

TEST(CutFit, ReportFlagsTimeConstantAndLargeResidual) {
    const std::string report = cut_fit_report(std::vector<double>{100.0, 20000.0, 0.0005}, 1500.0, 8.01);
    EXPECT_EQ(count_of(report, "貼邊界"), 3u);
    EXPECT_NE(report.find("      3333.3 ms   超出 Fanuc 1772 的 0~200 ms —— 這台機器的轉角不只是濾波造成的\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("x0.067（"), std::string::npos);
    EXPECT_NE(report.find("8.01 %\n\n  ⚠ 殘差太大。"), std::string::npos);
    EXPECT_TRUE(report.ends_with("    而我們還沒有 —— 所以這裡說的是「對不上」，不是型式的名字。\n"));
}

TEST(CutFit, Errors) {
    const std::vector<std::string> twelve(12, "%\nO1\nG91 G1 X1. F100.\nM30\n%\n");
    const std::vector<double> times(12, 1.0);
    EXPECT_EQ(fit_cut(fit_machine(), std::vector<std::string>(6, twelve[0]), times).error().text,
              "程式與讀數的個數對不上：6 支程式、12 個秒數");
    EXPECT_EQ(fit_cut("[[axes]]\nname = \"X\"\n", twelve, times).error().text, "設定檔裡找不到 [[axes]] 的 cut_accel");
    EXPECT_EQ(fit_cut("[[axes]]\ncut_accel = -1\n", twelve, times).error().text,
              "設定檔的 cut_accel 是 -1 —— 不能當縮放基準");
    EXPECT_EQ(fit_cut("[[axes]]\ncut_accel = 1500\n", twelve, times).error().text,
              "起點就跑不動 —— 設定檔不合法，或探測程式切錯了（不是我們的 P5）");
}

// ---- arc -----------------------------------------------------------------------

TEST(ArcFit, ReportAndErrors) {
    EXPECT_EQ(arc_fit_report(std::vector<double>{29970.0, 10.009999999999998}, true, 0.5),
              "  arc_accel_clamp        29970.0000 mm/s²   ⚠ 貼邊界 —— 模型在用它補別的缺口，不要引用這個值\n"
              "  arc_min_feedrate          10.0100 mm/min   ⚠ 貼邊界 —— 模型在用它補別的缺口，不要引用這個值\n"
              "  殘差（相對 RMSE）            0.50 %\n");
    // An unmeasured floor holds the file's value, which the line names; a
    // spread above 20 % is marked, one above 100 % is not written either.
    const std::string unmeasured = arc_fit_report(std::vector<double>{2000.0, 300.0}, false, 12.0,
                                                  std::vector<double>{0.25, 0.01});
    EXPECT_EQ(unmeasured,
              "  arc_accel_clamp         2000.0000 mm/s²  ±25.0 % ⚠\n"
              "  arc_min_feedrate     量不到 —— 設定檔保留 300\n"
              "  殘差（相對 RMSE）           12.00 %\n"
              "\n"
              "  進給下限量不到，而那正好是它不重要的時候：它只在\n"
              "  R < (下限/60)^2 / 圓弧加速度 之下才作用，而以解出來的\n"
              "  加速度算，那個半徑比掃描裡最小的圓還小。\n"
              "  **那一格保持原值** —— 報一個沒有反應的數字出去就是報一個猜測。\n"
              "\n"
              "  ⚠ 殘差太大。這通常不是參數沒調好，是**曲線的形狀對不上** ——\n"
              "    被夾住的圓每圈應該是 2*pi*sqrt(R/a)，也就是時間隨\n"
              "    sqrt(R) 走。指數對不上代表這台控制器的圓弧夾制不是\n"
              "    向心加速度判準（可能是弦高容差一類的）。那時結果不可信。\n");
    EXPECT_TRUE(arc_fit_report(std::vector<double>{2500.0, 300.0}, true, 0.1, std::vector<double>{1.01, 0.2})
                    .starts_with("  arc_accel_clamp      量不到 —— 設定檔保留 2500\n"
                                 "  arc_min_feedrate         300.0000 mm/min  ±20.0 %\n"));

    const std::vector<std::string> six(6, "%\nO1\nG91 G2 J1. F100.\nM30\n%\n");
    const std::vector<double> times(6, 1.0);
    EXPECT_EQ(fit_arc(fit_machine(), std::vector<std::string>(10, six[0]), times).error().text,
              "程式與讀數的個數對不上：10 支程式、6 個秒數");
    EXPECT_EQ(fit_arc("schema = 2\n", six, times).error().text,
              "起點就跑不動 —— 設定檔不合法，或探測程式切錯了（不是我們的 P7）");
    // The trial writes both values into every motion model.
    const auto totals = time_arc_trial(fit_machine(), six, std::vector<double>{100.0, 10.0});
    ASSERT_TRUE(totals.has_value());
    const auto faster = time_arc_trial(fit_machine(), six, std::vector<double>{30000.0, 10.0});
    ASSERT_TRUE(faster.has_value());
    EXPECT_LE(faster->front(), totals->front());
}

}  // namespace
}  // namespace tarn
