#include "tarn/calibrate/calibrate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "calibrate_request.hpp"

namespace tarn {
namespace {

using test::request;
using test::template_text;

struct Reply {
    std::vector<std::vector<std::string>> rows;  // fields of each row
    std::string machine;
};

// Splits an "OK" reply; fails the test for anything else.
Reply split_ok(const std::string& reply) {
    Reply out;
    EXPECT_TRUE(reply.starts_with("OK\n")) << reply.substr(0, 200);
    const std::size_t sep = reply.find("---\n");
    if (sep == std::string::npos) return out;
    std::size_t at = 3;
    while (at < sep) {
        const std::size_t end = reply.find('\n', at);
        std::vector<std::string> fields;
        std::size_t f = at;
        for (;;) {
            const std::size_t tab = reply.find('\t', f);
            if (tab == std::string::npos || tab > end) {
                fields.push_back(reply.substr(f, end - f));
                break;
            }
            fields.push_back(reply.substr(f, tab - f));
            f = tab + 1;
        }
        out.rows.push_back(fields);
        at = end + 1;
    }
    out.machine = reply.substr(sep + 4);
    return out;
}

TEST(Calibrate, P2RowsFileValuesAndMeasuredRecords) {
    const Reply r = split_ok(calibrate(request("p2a=5.1 p2b=151.1")));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][0], "program_overhead");
    EXPECT_EQ(r.rows[0][1], "5.1");
    EXPECT_NEAR(std::stod(r.rows[0][2]), 0.0253, 0.0001);
    EXPECT_EQ(r.rows[0][3], "0");
    EXPECT_EQ(r.rows[0][4], "");
    EXPECT_EQ(r.rows[1][0], "tool_change");
    EXPECT_EQ(r.rows[1][1], "7.3");
    EXPECT_NE(r.machine.find("\nprogram_overhead = 5.1000"), std::string::npos);
    EXPECT_NE(r.machine.find("\ntool_change = 7.3000"), std::string::npos);
    EXPECT_TRUE(r.machine.ends_with(
        "\n[[measured]]\nkey = \"program_overhead\"\n\n[[measured]]\nkey = \"tool_change\"\n"));
    const ConfigResult<Machine> m = parse_machine(r.machine);
    ASSERT_TRUE(m.ok()) << m.error().display();
    EXPECT_EQ(m->non_cutting.program_overhead, 5.1);
    EXPECT_EQ(m->non_cutting.tool_change, 7.3);
    EXPECT_EQ(m->measured, (std::vector<std::string>{"program_overhead", "tool_change"}));
}

// Every built-in template and size class takes all three probes and reads
// back with the new values and the measured keys.
TEST(Calibrate, EveryTemplateReadsBack) {
    for (const Template& t : templates()) {
        for (const SizeClass& c : size_classes()) {
            const std::string id = std::string(t.id) + "+" + std::string(c.id);
            SCOPED_TRACE(id);
            const ConfigResult<std::string> text = compose_template_text(id);
            ASSERT_TRUE(text.ok());
            const Reply r = split_ok(calibrate(request("p2a=5.1 p2b=151.1 p3a=10 p3b=25 p9a=40 p9b=70", *text)));
            const ConfigResult<Machine> m = parse_machine(r.machine);
            ASSERT_TRUE(m.ok()) << m.error().display();
            EXPECT_EQ(m->non_cutting.program_overhead, 5.1);
            EXPECT_EQ(m->non_cutting.tool_change, 7.3);
            EXPECT_EQ(m->non_cutting.spindle_accel_rpm_per_s, 10000.0);
            for (const MotionModel& model : m->motion_models) EXPECT_EQ(model.block_processing_time, 0.001875);
            EXPECT_EQ(m->measured, (std::vector<std::string>{"program_overhead", "tool_change", "block_processing_time",
                                                             "spindle_accel_rpm_per_s"}));
        }
    }
}

TEST(Calibrate, RowValues) {
    struct Case {
        const char* readings;
        std::vector<std::vector<std::string>> rows;
    };
    const Case cases[] = {
        // Equal P2 readings (tool change 0, error inf) are refused now:
        // see RefusesWhatTheReadingsCannotCarry.
        {"p2a=0 p2b=20 p2b_changes=10",
         {{"program_overhead", "0", "inf", "0", ""}, {"tool_change", "2", "0.015811388300841896", "0", ""}}},
        {"p3a=10 p3b=25 p3_repeats=1", {{"block_processing_time", "0.001875", "0.02721655269759087", "4", ""}}},
        {"p3a=10 p3b=70", {{"block_processing_time", "0.0075", "0.006804138174397717", "0", ""}}},
        // A P3 difference of 2.1 s is just within the 20 % bound (equal
        // readings and 1 s differences are refused now, see below).
        {"p3a=10 p3b=12.1", {{"block_processing_time", "0.00026249999999999993", "0.1944039478399348", "29", ""}}},
        // program_overhead is read, not taken from a difference: no bound.
        {"p2a=0.5 p2b=20.5", {{"program_overhead", "0.5", "0.2581988897471611", "0", ""},
                              {"tool_change", "1", "0.015811388300841896", "0", ""}}},
        {"p9a=40 p9b=41.5", {{"spindle_accel_rpm_per_s", "60000", "0", "0", "instant"}}},
        {"p9a=43 p9b=41", {{"spindle_accel_rpm_per_s", "60000", "0", "0", "instant"}}},
        {"p9a=40 p9b=70 p9_repeats=50", {{"spindle_accel_rpm_per_s", "10000", "0.013608276348795434", "100", ""}}},
        {"p9a=40 p9b=100", {{"spindle_accel_rpm_per_s", "5000", "0.006804138174397717", "0", ""}}},
        {"p9a=40 p9b=50 p9_repeats=10", {{"spindle_accel_rpm_per_s", "6000", "0.040824829046386304", "60", ""}}},
        // Counts of 1 (one that is no whole number of at least 1 is named:
        // see UnreadableReadingsAreNamed).
        {"p2a=5 p2b=25 p2b_changes=1 p2a_runs=1", {{"program_overhead", "5", "0.057735026918962574", "0", ""},
                                                   {"tool_change", "20", "0.020412414523193152", "0", ""}}},
        // Order P2, P9; a lone half of P3 is skipped.
        {"p9b=41 p3a=1 p2b=27 p9a=40 p2a=7",
         {{"program_overhead", "7", "0.018442777839082936", "0", ""},
          {"tool_change", "1", "0.015811388300841896", "0", ""},
          {"spindle_accel_rpm_per_s", "60000", "0", "0", "instant"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readings);
        const Reply r = split_ok(calibrate(request(c.readings)));
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_TRUE(parse_machine(r.machine).ok());
    }
}

TEST(Calibrate, Errors) {
    const std::string machine = template_text();
    std::string no_tool_change = machine;
    no_tool_change.replace(no_tool_change.find("\ntool_change = 4.0"), 18, "\n");
    std::string no_spindle = machine;
    no_spindle.replace(no_spindle.find("\nspindle_accel_rpm_per_s"), 24, "\nspindle_accel");
    struct Case {
        std::string request;
        const char* reply;
    };
    const Case cases[] = {
        {"p2a=5 p2b=10\r\n---\r\n" + machine, "ERR\n輸入少了 --- 分隔行"},
        {"p2a=5 p2b=10", "ERR\n輸入少了 --- 分隔行"},
        {request("p2a=inf p2b=10"), "ERR\nO2001 的平均秒數 不是一個有限的非負秒數"},
        {request("p2a=-1 p2b=10"), "ERR\nO2001 的平均秒數 不是一個有限的非負秒數"},
        {request("p2a=1 p2b=NaN"), "ERR\nO2002 的秒數 不是一個有限的非負秒數"},
        {request("p2a=10.5 p2b=10"), "ERR\n換刀那一趟（10 秒）比不換刀那一趟（10.5 秒）還短 —— 兩趟大概記反了"},
        {request("p2a=5 p2b=10", no_tool_change), "ERR\n設定檔的 [non_cutting] 裡找不到那兩個欄位"},
        // A good P2 pair is not written when P3 is bad.
        {request("p2a=5.1 p2b=151.1 p3a=25 p3b=10"),
         "ERR\nO3011 那一趟（10 秒）比 O3010 那一趟（25 秒）還短 —— 兩趟大概記反了"},
        {request("p3a=1 p3b=-0.5"), "ERR\nO3011 的秒數 不是一個有限的非負秒數"},
        {request("p3a=1 p3b=61", "[non_cutting]\ntool_change = 1\n"), "ERR\n設定檔裡找不到 block_processing_time"},
        {request("p9a=-inf p9b=2"), "ERR\nO9001 的秒數 不是一個有限的非負秒數"},
        // Each probe names its own two runs.
        {request("p9a=43.5 p9b=41"), "ERR\nO9002 那一趟（41 秒）比 O9001 那一趟（43.5 秒）還短 —— 兩趟大概記反了"},
        {request("p9a=40 p9b=50", no_spindle), "ERR\n設定檔的 [non_cutting] 裡找不到 spindle_accel_rpm_per_s"},
        {request("p2b=10 p3a=1 p9_repeats=4"), "ERR\n至少要給一組讀數（p2a 與 p2b、p3a 與 p3b，或 p9a 與 p9b）"},
        // The first token of a key counts: one that does not read is named,
        // also when a later one would read.
        {request("p2a=x p2a=5 p2b=10"), "ERR\np2a 的值「x」不是秒數"},
        {"\n---\n", "ERR\n至少要給一組讀數（p2a 與 p2b、p3a 與 p3b，或 p9a 與 p9b）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 40));
        EXPECT_EQ(calibrate(c.request), c.reply);
    }
}

// Every reading key with a value that does not read: named before anything
// is computed, as the console's option or as the key, whatever the other
// readings; the first in the order of the options wins.
TEST(Calibrate, UnreadableReadingsAreNamed) {
    const std::string machine = template_text();
    const char* keys[] = {"p2a", "p2a_runs", "p2b", "p2b_changes", "p3a", "p3b", "p3_repeats", "p9a", "p9b", "p9_repeats"};
    const char* options[] = {"--p2a", "--p2a-runs", "--p2b", "--p2b-changes", "--p3a",
                             "--p3b", "--p3-repeats", "--p9a", "--p9b", "--p9-repeats"};
    const char* pieces[] = {"1:25", "abc", "5,5", "0:40.72", "", "85s", "\xEF\xBC\x98\xEF\xBC\x95", "1..5", "--p2b"};
    for (std::size_t k = 0; k < std::size(keys); ++k) {
        const std::string_view key = keys[k];
        const bool count = key.ends_with("runs") || key.ends_with("changes") || key.ends_with("repeats");
        EXPECT_EQ(reading_unit(key), count ? ReadingUnit::Count : ReadingUnit::Seconds) << key;
        for (const char* piece : pieces) {
            SCOPED_TRACE(std::string(key) + "=" + piece);
            // Good pairs after the bad one: without the check they would be written.
            const std::string req = request(std::string(key) + "=" + piece + " p2a=5 p2b=85 p3a=10 p3b=90", machine);
            const std::string what = count ? "」不是次數" : "」不是秒數";
            EXPECT_EQ(calibrate(req, Lang::ZhHant, CalibrationFront::Console),
                      "ERR\n" + std::string(options[k]) + " 的值「" + piece + what);
            EXPECT_EQ(calibrate(req, Lang::ZhHant, CalibrationFront::Page),
                      "ERR\n" + std::string(key) + " 的值「" + piece + what);
        }
    }
    // A count is a whole number from 1 up: zero, a negative, a fraction, NaN
    // and one past 32 bits are refused like "abc", not taken as 1, 2 or
    // 4294967295; the same texts are seconds where seconds are read.
    for (const char* piece : {"0", "-3", "2.5", "1e12", "nan", "4294967296", "inf"}) {
        for (std::size_t k = 0; k < std::size(keys); ++k) {
            const std::string_view key = keys[k];
            if (reading_unit(key) != ReadingUnit::Count) continue;
            SCOPED_TRACE(std::string(key) + "=" + piece);
            const std::string req = request(std::string(key) + "=" + piece + " p2a=5 p2b=85 p3a=10 p3b=90", machine);
            EXPECT_EQ(calibrate(req, Lang::ZhHant, CalibrationFront::Console),
                      "ERR\n" + std::string(options[k]) + " 的值「" + piece + "」不是次數");
        }
    }
    EXPECT_TRUE(typed_reading_reads("4294967295", ReadingUnit::Count));
    EXPECT_TRUE(typed_reading_reads(" 20 ", ReadingUnit::Count));
    EXPECT_TRUE(typed_reading_reads("0", ReadingUnit::Seconds));
    // Two bad readings: the first in the options' order is named.
    EXPECT_EQ(calibrate(request("p9a=x p2b=1:25 p2a=5"), Lang::ZhHant, CalibrationFront::Console),
              "ERR\n--p2b 的值「1:25」不是秒數");
    // A reading as typed: white space around it is no part of it.
    EXPECT_EQ(read_typed_reading(" \t85.5\xe3\x80\x80"), 85.5);
    EXPECT_EQ(read_typed_reading("1 25"), std::nullopt);
    EXPECT_EQ(read_typed_reading(""), std::nullopt);
}

// A value taken from the difference of two runs is not written when its
// relative error exceeds 20 %: the reply is a failure that says what to run
// instead, and nothing computed before it is written.
TEST(Calibrate, RefusesWhatTheReadingsCannotCarry) {
    struct Case {
        const char* readings;
        const char* reply;
    };
    const Case cases[] = {
        {"p3a=1.60 p3b=1.62",
         "ERR\n段處理時間 ±2041.2%，超過 20% —— 兩趟的差值太小，沒有寫入。"
         "把 O3010 與 O3011 的 M98 那一行改成 L999，兩支都跑一次，把「O3010／O3011 的 L 值」改成 999 再算。"},
        // At the bound: 2.0 s is refused (2.1 s is written, see RowValues);
        // one decimal, so ±20.4 % never reads as "±20%, over 20%".
        {"p3a=10 p3b=12",
         "ERR\n段處理時間 ±20.4%，超過 20% —— 兩趟的差值太小，沒有寫入。"
         "把 O3010 與 O3011 的 M98 那一行改成 L30，兩支都跑一次，把「O3010／O3011 的 L 值」改成 30 再算。"},
        {"p3a=10 p3b=10 p3_repeats=3",
         "ERR\n兩趟一樣長（都是 10 秒），算不出段處理時間 —— 沒有寫入。確認兩支程式都跑了、讀數沒有抄成同一個。"
         "把 O3010 與 O3011 的 M98 那一行改成 L600，兩支都跑一次，把「O3010／O3011 的 L 值」改成 600 再算。"},
        {"p2a=7 p2b=7",
         "ERR\n兩趟一樣長（都是 7 秒），算不出換刀時間 —— 沒有寫入。確認兩支程式都跑了、讀數沒有抄成同一個。"
         "把換刀那一支的次數加大再跑一次，差值到 60 秒以上最好。"},
        {"p2a=5 p2b=6.5",
         "ERR\n換刀時間 ±21.1%，超過 20% —— 兩趟的差值太小，沒有寫入。把換刀那一支的次數加大再跑一次，差值到 60 秒以上最好。"},
        {"p9a=40 p9b=42.04",
         "ERR\n主軸升速 ±20.0%，超過 20% —— 兩趟的差值太小，沒有寫入。"
         "把 O9001 與 O9002 的 M98 那一行改成 L999，兩支都跑一次，把「O9001／O9002 的 L 值」改成 999 再算。"},
        // A good P2 pair is not written either.
        {"p2a=5.1 p2b=151.1 p3a=1.60 p3b=1.62",
         "ERR\n段處理時間 ±2041.2%，超過 20% —— 兩趟的差值太小，沒有寫入。"
         "把 O3010 與 O3011 的 M98 那一行改成 L999，兩支都跑一次，把「O3010／O3011 的 L 值」改成 999 再算。"},
        // A value beyond the range the machine file allows names the readings.
        {"p2a=100000 p2b=100200",
         "ERR\n由讀數（O2001 的平均秒數 100000、O2002 的秒數 100200）算出來的程式起訖時間超出設定檔允許的範圍，沒有寫入："
         "non_cutting.program_overhead：必須在 0~86400 秒之間，實際是 100000。請檢查這幾個讀數"},
        {"p3a=10 p3b=20000",
         "ERR\n由讀數（O3010 的秒數 10、O3011 的秒數 20000）算出來的段處理時間超出設定檔允許的範圍，沒有寫入："
         "motion_models.block_processing_time：必須在 0~1 秒之間，實際是 2.49875。請檢查這幾個讀數"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readings);
        EXPECT_EQ(calibrate(request(c.readings)), c.reply);
    }
}

// A small block time keeps four significant digits in the file: 2.5 µs
// written with six decimals would read 3 µs (+20 %).
TEST(Calibrate, SmallBlockTimeKeepsItsDigits) {
    const Reply r = split_ok(calibrate(request("p3a=1000 p3b=1020 p3_repeats=999")));
    const ConfigResult<Machine> m = parse_machine(r.machine);
    ASSERT_TRUE(m.ok()) << m.error().display();
    for (const MotionModel& model : m->motion_models) EXPECT_EQ(model.block_processing_time, 0.000002503);
    EXPECT_NE(r.machine.find("block_processing_time = 0.000002503"), std::string::npos);
    EXPECT_EQ(m->calibration, CalibrationLevel::T2);
}

// Writing a value makes the file probed (T2); T2 and T3 stay as they are.
TEST(Calibrate, RaisesTheLevelOfTheFile) {
    const std::string machine = template_text();
    const std::size_t at = machine.find("calibration = \"T0\"");
    ASSERT_NE(at, std::string::npos);
    struct Case {
        const char* given;
        CalibrationLevel written;
    };
    const Case cases[] = {
        {"T0", CalibrationLevel::T2},
        {"T1", CalibrationLevel::T2},
        {"T2", CalibrationLevel::T2},
        {"T3", CalibrationLevel::T3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::string text = machine;
        text.replace(at, 19, std::string("calibration = \"") + c.given + "\"");
        const Reply r = split_ok(calibrate(request("p2a=5.1 p2b=151.1", text)));
        const ConfigResult<Machine> m = parse_machine(r.machine);
        ASSERT_TRUE(m.ok()) << m.error().display();
        EXPECT_EQ(m->calibration, c.written);
    }
}

TEST(Calibrate, MinusZeroPassesAndMachineTextIsKept) {
    const std::string machine = "# mine\r\n[non_cutting]\r\nprogram_overhead = 2 # s\r\ntool_change = 4\r\n";
    EXPECT_EQ(calibrate(request("p2a=-0 p2b=20", machine)),
              "OK\nprogram_overhead\t-0\tinf\t0\t\ntool_change\t1\t0.015811388300841896\t0\t\n---\n"
              "# mine\r\n[non_cutting]\r\nprogram_overhead = -0.0000   # s\r\ntool_change = 1.0000\r\n"
              "\r\n[[measured]]\r\nkey = \"program_overhead\"\r\n\r\n[[measured]]\r\nkey = \"tool_change\"\r\n");
}

TEST(ReadReading, Tokens) {
    struct Case {
        const char* text;
        const char* key;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"p2a=5", "p2a", 5.0},
        {"p2a_runs=3 p2a=5", "p2a", 5.0},
        {"p2a_runs=3", "p2a", std::nullopt},
        {"p2a p2a= =5", "p2a", std::nullopt},
        {"p2a = 5", "p2a", std::nullopt},
        {"\tp2a=+1e2\n", "p2a", 100.0},
        {"p2a=INFINITY", "p2a", HUGE_VAL},
        {"xp2a=1 p2a=2", "p2a", 2.0},
        {"p2a=1,5", "p2a", std::nullopt},
        {"\xe3\x80\x80p2a=4\xe3\x80\x80", "p2a", 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_reading(c.text, c.key), c.value);
    }
    EXPECT_TRUE(std::isnan(*read_reading("p9a=nan", "p9a")));
}

TEST(CountReading, Clamps) {
    EXPECT_EQ(count_reading(std::nullopt, 50), 50u);
    EXPECT_EQ(count_reading(0.0, 50), 1u);
    EXPECT_EQ(count_reading(-3.0, 50), 1u);
    EXPECT_EQ(count_reading(std::nan(""), 50), 1u);
    EXPECT_EQ(count_reading(2.9, 50), 2u);
    EXPECT_EQ(count_reading(1e12, 50), 4294967295u);
    EXPECT_EQ(count_reading(HUGE_VAL, 50), 4294967295u);
}

}  // namespace
}  // namespace tarn
