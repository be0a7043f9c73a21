// The real program: statuses and which stream gets what.

#include <gtest/gtest.h>

#include "cli_test_support.hpp"
#include "tarn/config/templates.hpp"

namespace tarn::cli {
namespace {

using testing::run_binary;

TEST(Process, UsageAndVersion) {
    const testing::RunResult none = run_binary({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, std::string(kUsageText) + "\n");

    const testing::RunResult help = run_binary({"help"});
    EXPECT_EQ(help.status, 2);
    EXPECT_EQ(help.out, "");
    EXPECT_TRUE(help.err.ends_with("（需人工審核）。\n\n"));

    for (const char* word : {"--version", "-V"}) {
        const testing::RunResult v = run_binary({word});
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.out, "tarn 0.3.1\n");
        EXPECT_EQ(v.err, "");
    }
}

TEST(Process, DumpStatusesAndStreams) {
    testing::TempDir dir;
    const std::string good = dir.write("good.nc", "G1 X1 @\n");
    const std::string bad = dir.write("bad.nc", "G1 X.\n");

    const testing::RunResult warn = run_binary({"parse", good, "--dialect", "fanuc"});
    EXPECT_EQ(warn.status, 0);
    EXPECT_TRUE(warn.out.starts_with("L1    BLOCK\n"));
    EXPECT_NE(warn.out.find("L1 warning [lex.unknown-byte]"), std::string::npos);
    EXPECT_EQ(warn.err, "");

    const testing::RunResult error = run_binary({"lex", bad});
    EXPECT_EQ(error.status, 1);
    EXPECT_NE(error.out.find("--- diagnostics ---\nL1 error [lex.number-no-digits]"), std::string::npos);
    EXPECT_EQ(error.err, "");

    const testing::RunResult expanded = run_binary({"expand", bad, "--dialect", "siemens"});
    EXPECT_EQ(expanded.status, 1);
    EXPECT_TRUE(expanded.out.starts_with("# 路徑：快速（未偵測到巨集敘述）\nL1    G1~ X0\n"));
    EXPECT_NE(expanded.out.find("--- diagnostics ---\nL1 error [lex.number-no-digits]"), std::string::npos);
    EXPECT_EQ(expanded.err, "");

    const testing::RunResult missing = run_binary({"lex", dir.path() + "/none.nc"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "無法讀取 " + dir.path() + "/none.nc：No such file or directory\n");

    const testing::RunResult dialect = run_binary({"parse", good, "--dialect", "fanuc-30i-mill"});
    EXPECT_EQ(dialect.status, 2);
    EXPECT_EQ(dialect.out, "");
    EXPECT_EQ(dialect.err, "不認得的方言「fanuc-30i-mill」—— 只能是 fanuc、siemens、heidenhain\n");

    const testing::RunResult early = run_binary({"lex", "--dialect", "siemens", good});
    EXPECT_EQ(early.status, 2);
    EXPECT_EQ(early.out, "");
    EXPECT_EQ(early.err, std::string(kUsageText) + "\n");

    const testing::RunResult machines = run_binary({"machines", "extra"});
    EXPECT_EQ(machines.status, 0);
    EXPECT_TRUE(machines.out.starts_with("內建構型範本"));
    EXPECT_EQ(machines.err, "");
}

TEST(Process, MachineAndCodesStatusesAndStreams) {
    testing::TempDir dir;
    const std::string good = dir.write("good.toml", templates()[4].text);
    const testing::RunResult summary = run_binary({"machine", good});
    EXPECT_EQ(summary.status, 0);
    EXPECT_TRUE(summary.out.starts_with("機台        ")) << summary.out;
    EXPECT_NE(summary.out.find("自我檢查：正逆運動學往返殘差 "), std::string::npos);
    EXPECT_EQ(summary.err, "");

    const std::string invalid = dir.write("bad.toml", "schema = 1\n");
    const testing::RunResult bad = run_binary({"machine", invalid});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_TRUE(bad.err.starts_with("機台設定檔 " + invalid + " 有問題：")) << bad.err;

    const testing::RunResult none = run_binary({"machine"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, std::string(kUsageText) + "\n");

    const testing::RunResult codes = run_binary({"codes", "--controller", "siemens"});
    EXPECT_EQ(codes.status, 0);
    EXPECT_TRUE(codes.out.starts_with("\n運動與插補\n    G00 ")) << codes.out.substr(0, 80);
    EXPECT_EQ(codes.err, "");

    const testing::RunResult lang = run_binary({"codes", "--lang", "fr"});
    EXPECT_EQ(lang.status, 2);
    EXPECT_EQ(lang.out, "");
    EXPECT_EQ(lang.err, "不認得的語言「fr」—— 只能是 zh、en 或 ja\n");
}

}  // namespace
}  // namespace tarn::cli
