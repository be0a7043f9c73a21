// Finding program files, extensions and the console names of a batch.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "cli_test_support.hpp"
#include "tarn/cli/batch.hpp"
#include "tarn/cli/watch.hpp"
#include "tarn/report/helpers.hpp"

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> collected(std::initializer_list<std::string> roots, const std::vector<std::string>& extensions) {
    std::vector<std::string> files;
    for (const std::string& root : roots) collect_program_files(root, extensions, files, 0);
    sort_program_files(files);
    return files;
}

TEST(BatchFiles, CollectionRules) {
    testing::TempDir dir;
    const std::string root = dir.path() + "/progs";
    fs::create_directories(root + "/sub.nc");
    dir.write("progs/NC.NC", "M30\n");
    dir.write("progs/a.Nc", "M30\n");
    dir.write("progs/b.txt", "M30\n");
    dir.write("progs/.nc", "M30\n");        // its only dot is the first character: no extension
    dir.write("progs/sub.nc/c.nc", "M30\n");  // a folder named like a program is searched, not taken
    dir.write(std::string("progs/\xFF\xFE.nc"), "M30\n");
    ASSERT_EQ(mkfifo((root + "/x.nc").c_str(), 0600), 0);
    fs::create_directory_symlink(".", root + "/loop");
    fs::create_symlink("a.Nc", root + "/link.nc");
    const std::vector<std::string> nc = {"nc"};

    EXPECT_EQ(collected({root}, nc),
              (std::vector<std::string>{root + "/NC.NC", root + "/a.Nc", root + "/sub.nc/c.nc"}));

    // Named directly: taken whatever its extension; a folder given twice and
    // a file inside a given folder are listed once.
    EXPECT_EQ(collected({root + "/b.txt", root, root + "/", root + "/a.Nc", root + "//a.Nc"}, nc),
              (std::vector<std::string>{root + "/NC.NC", root + "/a.Nc", root + "/b.txt", root + "/sub.nc/c.nc"}));

    // A link named on the command line is followed; missing paths are left out.
    EXPECT_EQ(collected({root + "/loop", dir.path() + "/missing"}, {"txt"}),
              (std::vector<std::string>{root + "/loop/b.txt"}));

    // The default list and a trailing comma, which matches names ending in a point.
    dir.write("progs/d.", "M30\n");
    dir.write("progs/e.MPF", "M30\n");
    EXPECT_EQ(collected({root}, parse_extensions(".NC, mpf,")),
              (std::vector<std::string>{root + "/NC.NC", root + "/a.Nc", root + "/d.", root + "/e.MPF",
                                        root + "/sub.nc/c.nc"}));
}

TEST(BatchFiles, DepthLimit) {
    testing::TempDir dir;
    std::string folder = dir.path();
    for (int level = 1; level <= 16; ++level) {
        folder += "/d" + std::to_string(level);
        fs::create_directory(folder);
        dir.write(folder.substr(dir.path().size() + 1) + "/f.nc", "M30\n");
    }
    const std::vector<std::string> files = collected({dir.path()}, {"nc"});
    // d1/f.nc lies at depth 2; the file inside d15 at depth 16 is the deepest one found.
    ASSERT_EQ(files.size(), 15u);
    EXPECT_TRUE(files.front().ends_with("/d15/f.nc")) << files.front();
    EXPECT_TRUE(files.back().ends_with("/d1/f.nc")) << files.back();
}

TEST(BatchFiles, SkippedPathsAreCounted) {
    testing::TempDir dir;
    const std::string root = dir.path() + "/progs";
    fs::create_directories(root);
    dir.write("progs/a.nc", "M30\n");
    dir.write("progs/other.doc", "x");  // another extension is no skip
    dir.write(std::string("progs/\xFF\xFE.nc"), "M30\n");
    fs::create_directories(root + std::string("/\xC0" "folder"));
    std::string deep = root;
    for (int level = 1; level <= 16; ++level) deep += "/d";
    fs::create_directories(deep);
    dir.write(deep.substr(dir.path().size() + 1) + "/deep.nc", "M30\n");
    SkippedPaths skipped;
    std::vector<std::string> files;
    collect_program_files(root, std::vector<std::string>{"nc"}, files, 0, &skipped);
    EXPECT_EQ(files, std::vector<std::string>{root + "/a.nc"});
    // Two names that are not UTF-8 and the folder below the deepest one searched.
    EXPECT_EQ(skipped.count, 3u);
    ASSERT_EQ(skipped.first.size(), 3u);
    const std::string line = skipped_line(skipped);
    EXPECT_TRUE(line.starts_with("另有 3 個檔案或資料夾略過：")) << line;
    EXPECT_NE(line.find("\xEF\xBF\xBD"), std::string::npos) << line;  // the bad bytes shown as U+FFFD
    EXPECT_TRUE(line.ends_with("\n"));

    // More than the first few: the line ends in "…"; nothing skipped, no line.
    for (int i = 0; i < 2; ++i) skipped.add("/x/" + std::to_string(i));
    EXPECT_EQ(skipped.count, 5u);
    EXPECT_EQ(skipped.first.size(), SkippedPaths::kShown);
    EXPECT_TRUE(skipped_line(skipped).ends_with("…\n"));
    EXPECT_EQ(skipped_line(SkippedPaths{}), "");

    // Each path is cut to its last 60 columns, wide characters counted twice.
    SkippedPaths long_paths;
    long_paths.add("/" + std::string(200, 'a') + "/tail");
    long_paths.add("/深" + std::string(10, 'b'));
    std::string wide = "/";
    for (int i = 0; i < 40; ++i) wide += "資";
    long_paths.add(wide);
    EXPECT_EQ(skipped_line(long_paths), "另有 3 個檔案或資料夾略過：…" + std::string(54, 'a') + "/tail、/深" + std::string(10, 'b') +
                                            "、…" + wide.substr(wide.size() - 29 * 3) + "\n");
}

TEST(BatchFiles, FolderThatCannotBeListedIsCounted) {
    testing::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    fs::create_directories(dir.path() + "/closed");
    dir.write("closed/a.nc", "M30\n");
    dir.write("b.nc", "M30\n");
    ASSERT_EQ(::chmod((dir.path() + "/closed").c_str(), 0), 0);
    const int failed = testing::as_ordinary_user([&] {
        SkippedPaths skipped;
        std::vector<std::string> files;
        collect_program_files(dir.path(), std::vector<std::string>{"nc"}, files, 0, &skipped);
        if (files != std::vector<std::string>{dir.path() + "/b.nc"}) return 1;
        return skipped.first == std::vector<std::string>{dir.path() + "/closed"} ? 0 : 2;
    });
    ::chmod((dir.path() + "/closed").c_str(), 0700);
    if (failed == -1) {
        GTEST_SKIP() << "no ordinary user to run as";
    }
    EXPECT_EQ(failed, 0);
}

TEST(BatchFiles, Extensions) {
    EXPECT_EQ(parse_extensions(".NC, mpf"), (std::vector<std::string>{"nc", "mpf"}));
    EXPECT_EQ(parse_extensions("nc,"), (std::vector<std::string>{"nc", ""}));
    EXPECT_EQ(parse_extensions(" ..Tap ,, EIA"), (std::vector<std::string>{"tap", "", "eia"}));
    // Siemens subprograms and Heidenhain programs are found by default too.
    const std::vector<std::string> defaults = {"nc", "cnc", "tap", "eia", "min", "mpf",
                                               "ptp", "txt", "spf", "h",   "i"};
    EXPECT_EQ(extensions_from_args(std::vector<std::string>{"batch", "x"}), defaults);
    EXPECT_EQ(extensions_from_args(std::vector<std::string>{"batch", "x", "--ext"}), defaults);
    EXPECT_EQ(extensions_from_args(std::vector<std::string>{"batch", "--ext", "A", "--ext", "b"}),
              (std::vector<std::string>{"a"}));

    struct Case {
        const char* name;
        std::optional<std::string_view> extension;
    };
    for (const Case& c : {Case{"a.nc", "nc"}, Case{"a.b.NC", "NC"}, Case{".nc", std::nullopt}, Case{"..nc", "nc"},
                          Case{"a.", ""}, Case{"abc", std::nullopt}}) {
        EXPECT_EQ(file_extension(c.name), c.extension) << c.name;
    }
}

TEST(BatchFiles, PathOrder) {
    std::vector<std::string> files = {"b/x.nc", "a.b/c.nc", "a/z.nc", "/abs/x.nc", "a//z.nc", "a/y/z.nc", "a"};
    sort_program_files(files);
    EXPECT_EQ(files, (std::vector<std::string>{"a", "a/y/z.nc", "a/z.nc", "a.b/c.nc", "b/x.nc", "/abs/x.nc"}));
}

TEST(BatchFiles, DisplayNames) {
    struct Case {
        std::string path;
        std::vector<std::string> roots;
        std::string shown;
    };
    const Case cases[] = {
        {"progs/a/x.nc", {"progs"}, "a/x.nc"},
        {"progs/a/x.nc", {"progs/", "progs/a"}, "x.nc"},
        {"progs/a/x.nc", {"progs/a/x.nc"}, "progs/a/x.nc"},  // a file named itself: the whole path
        {"progs2/x.nc", {"progs", "other"}, "progs2/x.nc"},  // only at a component boundary
        {"C:\\jobs\\x.nc", {"C:\\jobs\\"}, "x.nc"},
        {"/x.nc", {"/"}, "x.nc"},
    };
    for (const Case& c : cases) EXPECT_EQ(relative_display_name(c.path, c.roots), c.shown) << c.path;
}

TEST(BatchFiles, TruncateDisplay) {
    EXPECT_EQ(truncate_display("short.nc", 8), "short.nc");
    EXPECT_EQ(truncate_display("abcdefghij", 5), "…ghij");
    // Wide characters count two columns; a tail never splits one.
    EXPECT_EQ(truncate_display("程式程式.nc", 6), "…式.nc");
    EXPECT_EQ(truncate_display("程式程式.nc", 7), "…式.nc");
    const std::string long_name = std::string(30, 'x') + "/工件程式零件加工最終版本第三版.nc";
    const std::string cut = truncate_display(long_name, 44);
    EXPECT_TRUE(cut.starts_with("…")) << cut;
    EXPECT_TRUE(cut.ends_with("第三版.nc")) << cut;
    EXPECT_LE(display_width(cut), 44u);
    EXPECT_GE(display_width(cut), 43u);
}

TEST(BatchFiles, Interval) {
    struct Case {
        std::optional<std::string> value;
        std::uint64_t seconds;
    };
    const Case cases[] = {
        {std::nullopt, 5}, {"0", 1},     {"99999", 3600}, {"-5", 5}, {"+7", 7},  {"3600", 3600},
        {"1.5", 5},        {"", 5},      {"+", 5},        {"99999999999999999999999", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_interval(c.value), c.seconds) << c.value.value_or("<absent>");
}

}  // namespace
}  // namespace tarn::cli
