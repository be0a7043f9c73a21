// Calibration replies in the language asked for: the refusals worded in it,
// the reply's numbers and machine text the same in every language.

#include <gtest/gtest.h>

#include <string>

#include "tarn/config/templates.hpp"
#include "tarn/calibrate/calibrate.hpp"
#include "calibrate_request.hpp"

namespace tarn {
namespace {

using test::request;

TEST(CalibrateLanguage, RefusalsInEveryLanguage) {
    struct Case {
        std::string request;
        const char* zh;
        const char* en;
        const char* ja;
    };
    const Case cases[] = {
        {"p2a=5 p2b=10", "ERR\n輸入少了 --- 分隔行", "ERR\nthe input lacks the --- separator line",
         "ERR\n入力に --- の区切り行がありません"},
        {request("p2a=inf p2b=10"), "ERR\nO2001 的平均秒數 不是一個有限的非負秒數",
         "ERR\nthe average seconds of O2001 is not a finite, non-negative number of seconds",
         "ERR\nO2001 の平均秒数が有限の非負の秒数ではありません"},
        {request("p2a=10.5 p2b=10"), "ERR\n換刀那一趟（10 秒）比不換刀那一趟（10.5 秒）還短 —— 兩趟大概記反了",
         "ERR\nthe run with tool changes (10 s) is shorter than the run without (10.5 s) — the two were probably swapped",
         "ERR\n工具交換ありの回（10 秒）が工具交換なしの回（10.5 秒）より短くなっています —— 2回の記録が逆のようです"},
        {request("p2a=5 p2b=1:25"), "ERR\np2b 的值「1:25」不是秒數", "ERR\nthe value “1:25” of p2b is not a number of seconds",
         "ERR\np2b の値「1:25」は秒数ではありません"},
        {request("p2a=5 p2b=85 p2a_runs=five"), "ERR\np2a_runs 的值「five」不是次數", "ERR\nthe value “five” of p2a_runs is not a count",
         "ERR\np2a_runs の値「five」は回数ではありません"},
        {request("p3a=1"), "ERR\n至少要給一組讀數（p2a 與 p2b、p3a 與 p3b，或 p9a 與 p9b）",
         "ERR\ngive at least one pair of readings (p2a and p2b, p3a and p3b, or p9a and p9b)",
         "ERR\n読み取り値を少なくとも1組入れてください（p2a と p2b、p3a と p3b、または p9a と p9b）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zh);
        EXPECT_EQ(calibrate(c.request), c.zh);
        EXPECT_EQ(calibrate(c.request, Lang::ZhHant), c.zh);
        EXPECT_EQ(calibrate(c.request, Lang::En), c.en);
        EXPECT_EQ(calibrate(c.request, Lang::Ja), c.ja);
    }
}

// A value the readings cannot carry: the refusal and the advice that follows
// it, for each of the three probes.
TEST(CalibrateLanguage, UncertainValuesRefusedInEveryLanguage) {
    struct Case {
        const char* readings;
        const char* zh;
        const char* en;
        const char* ja;
    };
    const Case cases[] = {
        {"p2a=5 p2b=6.5",
         "ERR\n換刀時間 ±21.1%，超過 20% —— 兩趟的差值太小，沒有寫入。把換刀那一支的次數加大再跑一次，差值到 60 秒以上最好。",
         "ERR\ntool change time ±21.1%, over 20% — the two runs differ too little, so it was not written. Run the "
         "tool-change program again with more tool changes; a difference of 60 s or more is best.",
         "ERR\n工具交換時間 ±21.1%、20% を超えています —— 2回の差が小さすぎるため、書き込みませんでした。"
         "工具交換のプログラムの回数を増やしてもう一度実行してください。差が 60 秒以上あるのが理想です。"},
        // Two equally long runs: no difference to divide, said as such; the
        // repeat count is named as the page's field.
        {"p3a=10 p3b=10 p3_repeats=3",
         "ERR\n兩趟一樣長（都是 10 秒），算不出段處理時間 —— 沒有寫入。確認兩支程式都跑了、讀數沒有抄成同一個。"
         "把 O3010 與 O3011 的 M98 那一行改成 L600，兩支都跑一次，把「O3010／O3011 的 L 值」改成 600 再算。",
         "ERR\nBoth runs took equally long (10 s each), so the block processing time cannot be computed — nothing was "
         "written. Check that both programs ran and that the same reading was not copied twice. Change the M98 line "
         "of O3010 and O3011 to L600, run both once, then set “L value of O3010 / O3011” to 600 and calculate again.",
         "ERR\n2回の長さが同じ（どちらも 10 秒）で、ブロック処理時間を計算できません —— 書き込みませんでした。"
         "両方のプログラムを実行したか、同じ値を書き写していないか確認してください。O3010 と O3011 の M98 の行を "
         "L600 に変え、両方を1回ずつ実行し、「O3010／O3011 の L 値」を 600 にしてから計算し直してください。"},
        {"p9a=40 p9b=42.04",
         "ERR\n主軸升速 ±20.0%，超過 20% —— 兩趟的差值太小，沒有寫入。把 O9001 與 O9002 的 M98 那一行改成 L999，"
         "兩支都跑一次，把「O9001／O9002 的 L 值」改成 999 再算。",
         "ERR\nspindle ramp-up ±20.0%, over 20% — the two runs differ too little, so it was not written. Change the "
         "M98 line of O9001 and O9002 to L999, run both once, then set “L value of O9001 / O9002” to 999 and calculate again.",
         "ERR\n主軸の立ち上がり ±20.0%、20% を超えています —— 2回の差が小さすぎるため、書き込みませんでした。"
         "O9001 と O9002 の M98 の行を L999 に変え、両方を1回ずつ実行し、「O9001／O9002 の L 値」を 999 にしてから"
         "計算し直してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readings);
        EXPECT_EQ(calibrate(request(c.readings)), c.zh);
        EXPECT_EQ(calibrate(request(c.readings), Lang::En), c.en);
        EXPECT_EQ(calibrate(request(c.readings), Lang::Ja), c.ja);
    }
}

TEST(CalibrateLanguage, ResultsDoNotDependOnTheLanguage) {
    const std::string r = request("p2a=5 p2b=125 p3a=10 p3b=70 p9a=40 p9b=46");
    const std::string zh = calibrate(r);
    ASSERT_EQ(zh.rfind("OK\n", 0), 0u) << zh;
    EXPECT_EQ(calibrate(r, Lang::En), zh);
    EXPECT_EQ(calibrate(r, Lang::Ja), zh);
}

}  // namespace
}  // namespace tarn
