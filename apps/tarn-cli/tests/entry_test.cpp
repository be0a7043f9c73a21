#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "cli_test_support.hpp"
#include "tarn/cli/files.hpp"

namespace tarn::cli {
namespace {

using testing::lines_of;
using testing::run_words;

TEST(Usage, TextLineByLine) {
    const std::vector<std::string> lines = lines_of(kUsageText);
    ASSERT_EQ(lines.size(), 81u);
    EXPECT_TRUE(kUsageText.ends_with("\n"));
    EXPECT_EQ(lines[0], "tarn — Tarnwick");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "用法：");
    // How `estimate` tells a main program from operations, and what ends a
    // program in every controller.
    EXPECT_EQ(lines[5], std::string(22, ' ') + "工時預估。可給多個檔案：被別的檔案呼叫的（M98、CALL、");
    EXPECT_EQ(lines[10], std::string(22, ' ') + "程式結束是 M02／M30，HEIDENHAIN 的 END PGM 也算");
    EXPECT_EQ(lines[19], std::string(22, ' ') + "[--company <名>] [--customer <名>] [--job <號>]");
    EXPECT_EQ(lines[34], "  tarn lex|parse|expand <檔案> [--dialect fanuc|siemens|heidenhain]");
    EXPECT_EQ(lines[36], "                      讀出來的東西會看起來很正常（西門子的 `(` 不是註解）");
    EXPECT_EQ(lines[37], "  tarn machines       列出內建的構型範本");
    EXPECT_EQ(lines[42], "  tarn machine <設定檔>  檢查機台設定檔並印出摘要");
    EXPECT_EQ(lines[78], "  tarn --version");
    EXPECT_EQ(lines[79], "");
    EXPECT_EQ(lines[80], "三個 dump 子命令的輸出可作為黃金測試的候選期望值（需人工審核）。");
    // Every command of the program is listed.
    for (const char* word : {"estimate", "batch", "watch", "lex", "parse", "expand", "machines", "codes",
                             "machine", "calibrate", "fit-rapid", "fit-cut", "fit-arc", "probe", "--version"}) {
        EXPECT_NE(kUsageText.find(std::string("tarn ") + word), std::string_view::npos) << word;
    }
}

TEST(Usage, UnknownFirstWordsGiveUsageOnErrorStream) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"help"}, {""}, {"--machine", "a.toml"}, {"-v"}, {"--Version"}, {"Lex", "a.nc"},
    };
    for (const auto& words : cases) {
        SCOPED_TRACE(words.empty() ? std::string("(none)") : words[0]);
        const testing::RunResult r = run_words(words);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(kUsageText) + "\n");
    }
}

TEST(Version, BothWordsPrintTheVersionLine) {
    for (const char* word : {"--version", "-V"}) {
        const testing::RunResult r = run_words({word, "ignored"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "tarn 0.3.1\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(ReadOrReport, ReadsBytesAsTheyAre) {
    testing::TempDir dir;
    const std::string bytes("\xEF\xBB\xBFG0\0\xff\r\n", 9);
    const std::string path = dir.write("p.nc", bytes);
    StringSink out, err;
    const std::optional<std::string> got = read_or_report(path, Streams{out, err});
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, bytes);
    EXPECT_EQ(err.text(), "");
}

TEST(ReadOrReport, FailuresWriteTheMessage) {
    testing::TempDir dir;
    const struct {
        std::string path;
        std::string shown;
        const char* reason;
    } cases[] = {
        {dir.path() + "/missing.nc", dir.path() + "/missing.nc", "No such file or directory"},
        {dir.path(), dir.path(), "Is a directory"},
        {dir.path() + "/\xff.nc", dir.path() + "/\xEF\xBF\xBD.nc", "No such file or directory"},
    };
    for (const auto& c : cases) {
        StringSink out, err;
        EXPECT_FALSE(read_or_report(c.path, Streams{out, err}).has_value());
        EXPECT_EQ(err.text(), "無法讀取 " + c.shown + "：" + c.reason + "\n");
        EXPECT_EQ(out.text(), "");
    }
}

TEST(ReadOrReport, ReadingStopsAtTheSizeLimit) {
    testing::TempDir dir;
    const std::string path = dir.write("big.nc", std::string((std::size_t{2} << 20) + 1, 'G'));
    // read_whole_file answers a Result: the failure is its error, and no
    // caller's buffer is left to check.
    const Result<std::string> capped = host::read_whole_file(path, std::size_t{2} << 20);
    EXPECT_FALSE(capped.ok());
    EXPECT_EQ(capped.error().text, "File too large");
    EXPECT_TRUE(host::read_whole_file(path, (std::size_t{2} << 20) + 1).ok());
    // A device without an end, or without a known size, stops there too.
    const Result<std::string> endless = host::read_whole_file("/dev/zero", std::size_t{3} << 20);
    EXPECT_FALSE(endless.ok());
    EXPECT_EQ(endless.error().text, "File too large");
}

TEST(ReadOrReport, FilesOfEverySizeReadExactly) {
    testing::TempDir dir;
    const std::size_t mib = std::size_t{1} << 20;
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, mib, mib + 1}) {
        std::string text(size, 'X');
        for (std::size_t i = 0; i < size; i += 7) text[i] = static_cast<char>('0' + i % 10);
        const std::string path = dir.write("f" + std::to_string(size) + ".nc", text);
        // The bytes come back in a Result, no longer into a caller's buffer.
        const Result<std::string> read = host::read_whole_file(path, 4 * mib);
        ASSERT_TRUE(read.ok()) << size;
        const std::string& bytes = *read;
        EXPECT_EQ(bytes, text) << size;
        EXPECT_LT(bytes.capacity(), size + 64) << size;  // no slack reserved past the size
    }
    // A pipe has no size: it is read to its end all the same.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string sent(mib + 5, 'P');
    std::thread writer([&] {
        std::size_t at = 0;
        while (at < sent.size()) {
            const ssize_t n = ::write(fds[1], sent.data() + at, sent.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    const Result<std::string> read = host::read_whole_file("/dev/fd/" + std::to_string(fds[0]), 4 * mib);
    writer.join();
    ::close(fds[0]);
    ASSERT_TRUE(read.ok()) << read.error().text;
    EXPECT_EQ(*read, sent);
}

TEST(ReadOrReport, LargeFileReadWhole) {
    testing::TempDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < (std::size_t{3} << 20); ++i) bytes += "G01 X" + std::to_string(i) + "\n";
    const std::string path = dir.write("big.nc", bytes);
    StringSink out, err;
    const std::optional<std::string> got = read_or_report(path, Streams{out, err});
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, bytes);
}

}  // namespace
}  // namespace tarn::cli
