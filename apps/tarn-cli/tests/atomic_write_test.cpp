#include "tarn/cli/atomic_write.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "cli_test_support.hpp"

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(AtomicWrite, NewFileGetsDefaultPermissions) {
    TempDir dir;
    const std::string path = dir.path() + "/new.toml";
    ASSERT_TRUE(write_file_atomically(path, "a = 1\n").ok());
    EXPECT_EQ(read_file(path), "a = 1\n");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(path), 0666 & ~mask);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"new.toml"});
}

TEST(AtomicWrite, ReplacesAndKeepsMode) {
    TempDir dir;
    const std::string path = dir.write("m.toml", "old contents that are longer\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(write_file_atomically(path, "new\n").ok());
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.toml"});
}

TEST(AtomicWrite, SymbolicLinkKeepsLinkAndReplacesTarget) {
    TempDir dir;
    fs::create_directory(dir.path() + "/real");
    const std::string real = dir.write("real/m.toml", "old\n");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const std::string link = dir.path() + "/link.toml";
    fs::create_symlink("real/m.toml", link);  // relative to the link's folder
    ASSERT_TRUE(write_file_atomically(link, "new\n").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(real), "new\n");
    EXPECT_EQ(mode_of(real), 0600u);
    EXPECT_EQ(names_in(dir.path() + "/real"), std::vector<std::string>{"m.toml"});
}

TEST(AtomicWrite, FailureBeforeRenameLeavesOldFileAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.write("m.toml", "old\n");
    std::string seen_temporary;
    const Result<Unit> r = write_file_atomically(path, "new\n", [&](const std::string& temporary) {
        seen_temporary = temporary;
        EXPECT_EQ(read_file(temporary), "new\n");  // complete before the rename
        return false;
    });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "Input/output error");
    EXPECT_FALSE(seen_temporary.empty());
    EXPECT_EQ(fs::path(seen_temporary).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.toml"});
}

TEST(AtomicWrite, RefusedTargets) {
    TempDir dir;
    fs::create_directory(dir.path() + "/sub");
    const std::string file = dir.write("file", "x");
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {dir.path() + "/missing/m.toml", "No such file or directory"},
        {file + "/m.toml", "Not a directory"},
        {dir.path() + "/sub", "Is a directory"},
        {"", "No such file or directory"},
        {std::string("a\0b", 3), "Invalid argument"},
        {"/dev/null", "Not a regular file"},
    };
    for (const Case& c : cases) {
        const Result<Unit> r = write_file_atomically(c.path, "new\n");
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error().text, c.reason) << c.path;
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"file", "sub"}));
    EXPECT_TRUE(names_in(dir.path() + "/sub").empty());
}

TEST(AtomicWrite, ReportNamesThePath) {
    TempDir dir;
    StringSink out;
    StringSink err;
    const std::string path = dir.path() + "/missing/m.toml";
    EXPECT_FALSE(write_or_report(path, "x", Streams{out, err}));
    EXPECT_EQ(err.text(), "無法寫入 " + path + "：No such file or directory\n");
    EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace tarn::cli
