#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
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

// A thread that writes all of `sent` into the pipe end `fd`, then closes it.
std::thread write_and_close(int fd, const std::string& sent) {
    return std::thread([fd, &sent] {
        std::size_t at = 0;
        while (at < sent.size()) {
            const ssize_t n = ::write(fd, sent.data() + at, sent.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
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
    // A pipe handed over, which has no known size, stops there too: the
    // writer sends one byte past the limit, all of which the read takes.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string sent((std::size_t{2} << 20) + 1, 'P');
    std::thread writer = write_and_close(fds[1], sent);
    const Result<std::string> piped = host::read_whole_file("/dev/fd/" + std::to_string(fds[0]), std::size_t{2} << 20);
    writer.join();
    ::close(fds[0]);
    EXPECT_FALSE(piped.ok());
    EXPECT_EQ(piped.error().text, "File too large");
    // A device, which may have no end, is not read at all.
    const Result<std::string> endless = host::read_whole_file("/dev/zero", std::size_t{3} << 20);
    EXPECT_FALSE(endless.ok());
    EXPECT_EQ(endless.error().text, "這不是一般檔案（是裝置、具名管道或通訊端）—— 不讀（讀它可能永遠讀不完）");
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
    std::thread writer = write_and_close(fds[1], sent);
    const Result<std::string> read = host::read_whole_file("/dev/fd/" + std::to_string(fds[0]), 4 * mib);
    writer.join();
    ::close(fds[0]);
    ASSERT_TRUE(read.ok()) << read.error().text;
    EXPECT_EQ(*read, sent);
}

// A file renamed over while a set is read, again and again (another text,
// a named pipe): each look at it opens it once and reads or refuses what it
// opened; no read waits, fails otherwise or aborts, and every file of the
// set is answered for once.
TEST(ReadOrReport, AFileReplacedBetweenLooksIsReadAsOpened) {
    testing::TempDir dir;
    const std::string a = "O1000\nG1 X10 F500\nM99\n";
    const std::string b = "O1000\nG1 X10 Y20 Z-1 F300\nG0 Z50\nM99\n";
    const std::string path = dir.write("O1000.nc", a);
    const std::string main = dir.write("main.nc", "M98 P1000\nM30\n");
    const std::string link = dir.path() + "/sub-link.nc";
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    const std::string text_tmp = dir.path() + "/next.tmp";
    const std::string pipe_tmp = dir.path() + "/pipe.tmp";
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        for (int k = 0; !stop.load(); ++k) {
            if (k % 3 == 2) {
                if (::mkfifo(pipe_tmp.c_str(), 0600) != 0) continue;
                std::rename(pipe_tmp.c_str(), path.c_str());
            } else {
                dir.write("next.tmp", k % 3 == 0 ? b : a);
                std::rename(text_tmp.c_str(), path.c_str());
            }
            swaps.fetch_add(1);
        }
    });
    const std::vector<std::string> given = {main, path, link};
    std::size_t read = 0;
    for (int looks = 0; looks < 400 || swaps.load() < 30; ++looks) {
        const Result<std::string> one = host::read_whole_file(path);
        if (one.ok()) {
            EXPECT_TRUE(*one == a || *one == b) << *one;
            ++read;
        } else {
            EXPECT_EQ(one.error().text, "這不是一般檔案（是裝置、具名管道或通訊端）—— 不讀（讀它可能永遠讀不完）");
        }
        // The set: the link reaches the file as it was at the one look at
        // the names, and the file is read once.
        StringSink out, err;
        const std::optional<ProgramFiles> files = read_program_files(given, Streams{out, err});
        if (!files) {
            EXPECT_NE(err.text().find("無法讀取 "), std::string::npos) << err.text();
            continue;
        }
        EXPECT_EQ(files->paths.size() + files->repeated.size(), given.size());
        EXPECT_EQ(files->paths.size(), files->contents.size());
        for (std::size_t k = 1; k < std::min(files->paths.size(), files->contents.size()); ++k) {
            EXPECT_TRUE(files->contents[k] == a || files->contents[k] == b) << files->contents[k];
        }
    }
    stop.store(true);
    swapper.join();
    EXPECT_GT(read, 0u);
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
