/*
 * These tests run the atomic file write against real folders and then look at the disk: contents,
 * permission bits, owner, inode and the full folder listing, which would expose a leftover
 * temporary. The cases go from plain creation and replacement through refused targets to files
 * shared between users, where the write must choose between renaming a new file over the old one
 * and writing into the existing file. Tests that need another user's identity skip themselves when
 * the process cannot provide it. The last cases cover stale temporaries and the message shown to
 * the user.
 */
#include "tarn/cli/atomic_write.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "cli_test_support.hpp"

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;
using testing::as_ordinary_user;
using testing::read_file;
using testing::TempDir;
using testing::names_in;

// The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type, so
// results compare directly with chmod values. It follows symbolic links, because stat does.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(AtomicWrite, NewFileGetsDefaultPermissions) {
    TempDir dir;
    const std::string path = dir.path() + "/new.toml";
    ASSERT_TRUE(host::write_file_atomically(path, "a = 1\n").ok());
    EXPECT_EQ(read_file(path), "a = 1\n");
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
    // mask of 022 the expected mode below is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(path), 0666 & ~mask);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"new.toml"});
}

TEST(AtomicWrite, ReplacesAndKeepsMode) {
    TempDir dir;
    // The old text is longer than the new one, so an overwrite that forgot to truncate would leave
    // a visible tail.
    const std::string path = dir.write("m.toml", "old contents that are longer\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(host::write_file_atomically(path, "new\n").ok());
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
    ASSERT_TRUE(host::write_file_atomically(link, "new\n").ok());
    // A rename onto the link's own name would have turned it into a regular file and left the
    // target with its old text.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(real), "new\n");
    EXPECT_EQ(mode_of(real), 0600u);
    EXPECT_EQ(names_in(dir.path() + "/real"), std::vector<std::string>{"m.toml"});
}

TEST(AtomicWrite, FailureBeforeRenameLeavesOldFileAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.write("m.toml", "old\n");
    std::string seen_temporary;
    // The callback gets the temporary's path once its contents are written, and returning false
    // stands in for a failure at that point. The write then reports an input/output error.
    const Result<Unit> r = host::write_file_atomically(path, "new\n", [&](const std::string& temporary) {
        seen_temporary = temporary;
        EXPECT_EQ(read_file(temporary), "new\n");  // complete before the rename
        return false;
    });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "Input/output error");
    EXPECT_FALSE(seen_temporary.empty());
    // The temporary must be in the target's folder, since a rename cannot cross file systems.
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
    // The explicit length 3 keeps the null byte inside the name; without it the string would end
    // at "a" and name an ordinary file. /dev/null is there because it exists and can be opened for
    // writing, yet is a device.
    const Case cases[] = {
        {dir.path() + "/missing/m.toml", "No such file or directory"},
        {file + "/m.toml", "Not a directory"},
        {dir.path() + "/sub", "Is a directory"},
        {"", "No such file or directory"},
        {std::string("a\0b", 3), "Invalid argument"},
        {"/dev/null", "Not a regular file"},
    };
    for (const Case& c : cases) {
        const Result<Unit> r = host::write_file_atomically(c.path, "new\n");
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error().text, c.reason) << c.path;
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"file", "sub"}));
    EXPECT_TRUE(names_in(dir.path() + "/sub").empty());
}

// The word struct is required in the return type, since the function stat hides the type of the
// same name.
struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// A folder every user may write in, with the sticky bit when asked.
std::string shared_folder(const TempDir& dir, const char* name, bool sticky) {
    const std::string folder = dir.path() + "/" + name;
    fs::create_directory(folder);
    // The ordinary user has to pass through the parent folder to reach the shared one.
    EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // The mode is set by chmod because the umask would strip write bits from a newly created
    // folder.
    EXPECT_EQ(::chmod(folder.c_str(), sticky ? 01777 : 0777), 0);
    return folder;
}

TEST(AtomicWrite, ReadOnlyTargetIsRefusedWithTheCallersRights) {
    TempDir dir;
    const std::string folder = shared_folder(dir, "shared", false);
    const std::string path = folder + "/m.toml";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("old\n", f);
        std::fclose(f);
    }
    // The caller's own file, protected by its owner: the folder would allow a
    // rename over it, the protection does not.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Each check returns its own number, so a failure tells which step broke: 1 and 2 for the
    // direct write, 3 and 4 for the reporting wrapper. The value -1 means no ordinary user was
    // available, and must be handled before 0 is expected.
    const int failed = as_ordinary_user([&] {
        const Result<Unit> r = host::write_file_atomically(path, "new\n");
        if (r.ok()) return 1;
        if (r.error().text != "Permission denied") return 2;
        StringSink out;
        StringSink err;
        if (write_or_report(path, "new\n", Streams{out, err})) return 3;
        if (err.text() != "無法寫入 " + path + "：Permission denied\n") return 4;
        return 0;
    });
    if (failed == -1) {
        GTEST_SKIP() << "no ordinary user to run as";
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(mode_of(path), 0444u);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"m.toml"});
}

TEST(AtomicWrite, AnotherUsersSharedFileKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a file of another user needs root";
    }
    TempDir dir;
    // A plain shared folder, and one with the sticky bit that refuses to
    // replace another user's file by name.
    for (const bool sticky : {false, true}) {
        const std::string folder = shared_folder(dir, sticky ? "sticky" : "plain", sticky);
        const std::string path = folder + "/machine.toml";
        {
            std::FILE* f = std::fopen(path.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs("old contents, longer than the new ones\n", f);
            std::fclose(f);
        }
        // root's file, writable by the group the ordinary user is in.
        ASSERT_EQ(::chown(path.c_str(), 0, 65534), 0);
        // Others may only read, so the group's write bit is what lets the ordinary user in.
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
        const ino_t inode = stat_of(path).st_ino;
        // An ordinary user cannot give a new file to root, so a replacement by rename would lose
        // the owner checked below.
        const int failed = as_ordinary_user([&] { return host::write_file_atomically(path, "new\n").ok() ? 0 : 1; });
        ASSERT_EQ(failed, 0) << folder;
        EXPECT_EQ(read_file(path), "new\n");
        const struct stat after = stat_of(path);
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(after.st_gid, 65534u);
        EXPECT_EQ(after.st_mode & 07777, 0664u);
        EXPECT_EQ(after.st_ino, inode);  // written in place
        // The backup copy is gone again, and so is the temporary file.
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"machine.toml"});
    }
}

TEST(AtomicWrite, ReplacedFileKeepsItsOwnerWherePermitted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing a file to another user needs root";
    }
    TempDir dir;
    const std::string path = dir.write("m.toml", "old\n");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const ino_t inode = stat_of(path).st_ino;
    ASSERT_TRUE(host::write_file_atomically(path, "new\n").ok());
    const struct stat after = stat_of(path);
    // The old file still exists while its replacement is created, so the two cannot share an inode
    // number.
    EXPECT_NE(after.st_ino, inode);  // a new file took the old one's place
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(path), "new\n");
}

TEST(AtomicWrite, TemporaryFilesOfGoneWritersAreRemoved) {
    TempDir dir;
    const std::string path = dir.write("m.toml", "old\n");
    // The process id of a writer that is gone.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    // The child leaves at once, without running the rest of the test or the cleanup of the folder
    // it shares with the parent.
    if (gone == 0) ::_exit(0);
    // Until it is waited for, an exited child keeps its process id and could still pass for a live
    // writer.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // A temporary's name holds the target's name and the writer's process id: for process 4321
    // this is ".m.toml.tarn-4321-0.tmp". The names below each change one part of that pattern.
    const std::string dead = ".m.toml.tarn-" + std::to_string(gone) + "-0.tmp";
    const std::string live = ".m.toml.tarn-" + std::to_string(::getpid()) + "-7.tmp";
    const std::string other = ".n.toml.tarn-" + std::to_string(gone) + "-0.tmp";
    const std::string backup = ".m.toml.tarn-" + std::to_string(gone) + "-0.bak";
    const std::string odd = ".m.toml.tarn-x-0.tmp";
    for (const std::string& name : {dead, live, other, backup, odd}) dir.write(name, "left over");
    ASSERT_TRUE(host::write_file_atomically(path, "new\n").ok());
    EXPECT_EQ(read_file(path), "new\n");
    // A live writer's file, another target's, a backup copy and a name of
    // another shape stay.
    std::vector<std::string> expected = {live, backup, odd, other, "m.toml"};
    // Which of the live and backup names comes first depends on the process ids, so the order
    // cannot be written out by hand.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);
}

TEST(AtomicWrite, ReportNamesThePath) {
    TempDir dir;
    StringSink out;
    StringSink err;
    const std::string path = dir.path() + "/missing/m.toml";
    // The wrapper turns the error into a false result and one line on the error stream; standard
    // output must stay empty.
    EXPECT_FALSE(write_or_report(path, "x", Streams{out, err}));
    EXPECT_EQ(err.text(), "無法寫入 " + path + "：No such file or directory\n");
    EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace tarn::cli
