// The watch: the decision of each scan, the loop with a scripted wait and
// CSV appends.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "cli_test_support.hpp"
#include "tarn/cli/watch.hpp"
#include "tarn/cli/watch_seen.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/session/session.hpp"

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;
using testing::three_axis;

// A scan as a list of (name, size); the time stays fixed, so the size alone
// tells versions apart.
std::vector<ScannedFile> scan_of(std::initializer_list<std::pair<const char*, std::uint64_t>> files) {
    std::vector<ScannedFile> scan;
    for (const auto& [name, size] : files) scan.push_back(ScannedFile{name, FileVersion{1000, size}});
    return scan;
}

TEST(WatchStep, ScanSequences) {
    struct Step {
        std::vector<ScannedFile> scan;
        std::vector<std::string> due;
    };
    struct Sequence {
        const char* what;
        std::vector<Step> steps;
    };
    const Sequence sequences[] = {
        {"growing, then stable: analysed once, after two equal scans",
         {{scan_of({}), {}},
          {scan_of({{"a.nc", 10}}), {}},
          {scan_of({{"a.nc", 20}}), {}},
          {scan_of({{"a.nc", 30}}), {}},
          {scan_of({{"a.nc", 30}}), {"a.nc"}},
          {scan_of({{"a.nc", 30}}), {}},
          {scan_of({{"a.nc", 30}}), {}}}},
        {"changed later: analysed again",
         {{scan_of({}), {}},
          {scan_of({{"a.nc", 5}}), {}},
          {scan_of({{"a.nc", 5}}), {"a.nc"}},
          {scan_of({{"a.nc", 6}}), {}},
          {scan_of({{"a.nc", 6}}), {"a.nc"}},
          {scan_of({{"a.nc", 6}}), {}}}},
        {"present at the start: never, until it changes",
         {{scan_of({{"a.nc", 5}, {"b.nc", 5}}), {}},
          {scan_of({{"a.nc", 5}, {"b.nc", 5}}), {}},
          {scan_of({{"a.nc", 5}, {"b.nc", 5}}), {}},
          {scan_of({{"a.nc", 5}, {"b.nc", 7}}), {}},
          {scan_of({{"a.nc", 5}, {"b.nc", 7}}), {"b.nc"}}}},
        {"vanished and back: new again, even unchanged",
         {{scan_of({{"a.nc", 5}}), {}},
          {scan_of({}), {}},
          {scan_of({{"a.nc", 5}}), {}},
          {scan_of({{"a.nc", 5}}), {"a.nc"}}}},
        {"several due at once, in path order",
         {{scan_of({}), {}},
          {scan_of({{"a.nc", 1}, {"b.nc", 1}, {"c.nc", 1}}), {}},
          {scan_of({{"a.nc", 1}, {"b.nc", 1}, {"c.nc", 2}}), {"a.nc", "b.nc"}},
          {scan_of({{"a.nc", 1}, {"b.nc", 1}, {"c.nc", 2}}), {"c.nc"}}}},
    };
    for (const Sequence& sequence : sequences) {
        WatchState state;
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const ScanOutcome outcome = state.step(sequence.steps[i].scan);
            EXPECT_EQ(outcome.first, i == 0) << sequence.what << ", scan " << i;
            EXPECT_EQ(outcome.present, sequence.steps[i].scan.size());
            EXPECT_EQ(outcome.due, sequence.steps[i].due) << sequence.what << ", scan " << i;
        }
    }
    // A change of the time alone is a new version too.
    WatchState state;
    state.step({ScannedFile{"a.nc", FileVersion{1, 5}}});
    EXPECT_TRUE(state.step({ScannedFile{"a.nc", FileVersion{2, 5}}}).due.empty());
    EXPECT_EQ(state.step({ScannedFile{"a.nc", FileVersion{2, 5}}}).due, std::vector<std::string>{"a.nc"});
}

TEST(WatchFiles, ScanReadsTimeAndSize) {
    testing::TempDir dir;
    dir.write("b.nc", "M30\n");
    dir.write("a.NC", "G0 X1\nM30\n");
    dir.write("skip.doc", "x");
    const std::vector<std::string> nc = {"nc"};
    const std::vector<ScannedFile> scan = scan_program_files(dir.path(), nc);
    ASSERT_EQ(scan.size(), 2u);
    EXPECT_EQ(scan[0].path, dir.path() + "/a.NC");
    EXPECT_EQ(scan[0].version.size, 10u);
    EXPECT_EQ(scan[1].version.size, 4u);
    EXPECT_GT(scan[1].version.modified_ns, 0);
}

TEST(WatchFiles, CsvAppend) {
    testing::TempDir dir;
    const Machine machine = three_axis();
    BatchRow row;
    row.program = "x,1.nc";
    row.total_seconds = 1.0;
    const std::string line = write_csv_row(row, machine);

    const std::string fresh = dir.path() + "/fresh.csv";
    EXPECT_FALSE(append_csv_row(fresh, row, machine).has_value());
    EXPECT_FALSE(append_csv_row(fresh, row, machine).has_value());
    EXPECT_EQ(testing::read_file(fresh), std::string(kCsvByteOrderMark) + std::string(kCsvHeader) + line + line);
    EXPECT_TRUE(fs::exists(seen_path(fresh)));

    // An empty file (made ready with ": > w.csv") is as good as new; a file
    // holding rows gets rows only.
    const std::string empty = dir.write("empty.csv", "");
    EXPECT_FALSE(append_csv_row(empty, row, machine).has_value());
    EXPECT_EQ(testing::read_file(empty), std::string(kCsvByteOrderMark) + std::string(kCsvHeader) + line);
    const std::string rows = dir.write("rows.csv", line);
    EXPECT_FALSE(append_csv_row(rows, row, machine).has_value());
    EXPECT_EQ(testing::read_file(rows), line + line);

    EXPECT_EQ(append_csv_row(dir.path() + "/none/x.csv", row, machine), "No such file or directory");
}

// Sets the file's last-write time `seconds` after the other file's.
void touch_after(const std::string& path, const std::string& other, long seconds) {
    struct stat st {};
    ASSERT_EQ(::stat(other.c_str(), &st), 0);
    struct timespec times[2] = {st.st_mtim, st.st_mtim};
    times[0].tv_sec += seconds;
    times[1].tv_sec += seconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The canonical path the seen file names a file of `folder` by.
std::string canonical_in(const std::string& folder, const std::string& path) {
    return canonical_program_path(canonical_folder_path(folder), folder, path);
}

// The first-scan rule of a watch started on `folder` with the CSV.
std::function<bool(const ScannedFile&)> done_rule(EarlierRun& earlier, const std::string& folder) {
    return [&earlier, folder](const ScannedFile& file) { return earlier.done(file, canonical_in(folder, file.path)); };
}

// A CSV of an older watch has no seen file: a row and a file not newer than
// the CSV decide, once.
TEST(WatchRestart, OldCsvDecidesByTimeOnce) {
    testing::TempDir dir;
    const Machine machine = three_axis();
    const std::string folder = dir.path() + "/in";
    fs::create_directory(folder);
    for (const char* name : {"a.nc", "b.nc", "c.nc", "d.nc"}) dir.write(std::string("in/") + name, "G0 X1\nM30\n");
    // An earlier watch wrote the rows of a and c, and was killed while
    // writing the row of b; d arrived while it was stopped.
    const std::string csv = dir.path() + "/rows.csv";
    BatchRow row;
    for (const char* name : {"a.nc", "c.nc"}) {
        row.program = folder + "/" + name;
        ASSERT_FALSE(append_csv_row(csv, row, machine).has_value());
    }
    EXPECT_EQ(testing::read_file(seen_path(csv)), "");  // a new CSV starts its seen file empty
    ASSERT_TRUE(fs::remove(seen_path(csv)));
    row.program = folder + "/b.nc";
    const std::string cut_row = write_csv_row(row, machine).substr(0, 20);
    {
        std::FILE* f = std::fopen(csv.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs(cut_row.c_str(), f);
        std::fclose(f);
    }
    touch_after(folder + "/a.nc", csv, -5);
    touch_after(folder + "/b.nc", csv, -5);
    touch_after(folder + "/d.nc", csv, -5);
    // c changed after its row was written.
    touch_after(folder + "/c.nc", csv, 5);

    EarlierRun earlier(csv);
    EXPECT_TRUE(earlier.seeding());
    WatchState state;
    const std::vector<ScannedFile> scan = scan_program_files(folder, std::vector<std::string>{"nc"});
    const ScanOutcome first = state.step(scan, done_rule(earlier, folder));
    EXPECT_TRUE(first.first);
    EXPECT_EQ(first.present, 4u);
    EXPECT_EQ(first.handled, 1u);
    EXPECT_TRUE(first.due.empty());
    EXPECT_EQ(state.step(scan).due, (std::vector<std::string>{folder + "/b.nc", folder + "/c.nc", folder + "/d.nc"}));
    // The file found done starts the seen file.
    EXPECT_EQ(earlier.seed_lines(),
              seen_line(ContentStamp{10, content_hash("G0 X1\nM30\n")}, canonical_folder_path(folder) + "/a.nc"));

    // The next append cuts the unfinished line off: no two rows glued.
    row.program = folder + "/b.nc";
    ASSERT_FALSE(append_csv_row(csv, row, machine).has_value());
    BatchRow a;
    a.program = folder + "/a.nc";
    BatchRow c;
    c.program = folder + "/c.nc";
    EXPECT_EQ(testing::read_file(csv), std::string(kCsvByteOrderMark) + std::string(kCsvHeader) +
                                          write_csv_row(a, machine) + write_csv_row(c, machine) +
                                          write_csv_row(row, machine));

    // Without a CSV every present file counts as handled, as before.
    WatchState plain;
    const ScanOutcome noted = plain.step(scan);
    EXPECT_EQ(noted.present, 4u);
    EXPECT_EQ(noted.handled, 4u);
    EXPECT_TRUE(plain.step(scan).due.empty());

    // A row that could not be written makes its program due again.
    WatchState retry;
    retry.step(scan_of({{"x.nc", 1}}), [](const ScannedFile&) { return false; });
    EXPECT_EQ(retry.step(scan_of({{"x.nc", 1}})).due, std::vector<std::string>{"x.nc"});
    retry.forget("x.nc");
    EXPECT_EQ(retry.step(scan_of({{"x.nc", 1}})).due, std::vector<std::string>{"x.nc"});
}

TEST(WatchRestart, QuotedAndGuardedProgramsAreFound) {
    testing::TempDir dir;
    const Machine machine = three_axis();
    const std::string csv = dir.path() + "/rows.csv";
    const std::string names[] = {"x,\"y\".nc", "=cmd.nc", "line\nbreak.nc"};
    BatchRow row;
    row.notes = {"a,\"b\"", "c\nd"};
    for (const std::string& name : names) {
        row.program = dir.path() + "/" + name;
        ASSERT_FALSE(append_csv_row(csv, row, machine).has_value());
    }
    ASSERT_TRUE(fs::remove(seen_path(csv)));
    EarlierRun earlier(csv);
    const std::string canonical_dir = canonical_folder_path(dir.path());
    const std::int64_t written_ns = read_written_rows(csv).written_ns;
    for (const std::string& name : names) {
        // Found as written, and under another spelling of the folder.
        for (const std::string& path : {dir.path() + "/" + name, dir.path() + "/./" + name}) {
            EXPECT_TRUE(earlier.done(ScannedFile{path, FileVersion{0, 1}}, canonical_dir + "/" + name)) << path;
            EXPECT_FALSE(earlier.done(ScannedFile{path, FileVersion{written_ns + 1, 1}}, canonical_dir + "/" + name));
        }
    }
    EXPECT_FALSE(earlier.done(ScannedFile{dir.path() + "/x.nc", FileVersion{0, 1}}, canonical_dir + "/x.nc"));
    EXPECT_TRUE(read_written_rows(dir.path() + "/none.csv").programs.empty());
}

TEST(WatchSeen, LinesReadBack) {
    testing::TempDir dir;
    const std::string seen = dir.path() + "/w.csv.seen";
    EXPECT_EQ(seen_path(dir.path() + "/w.csv"), seen);
    EXPECT_FALSE(read_seen_file(seen).has_value());
    // FNV-1a 64 of "" and of "a".
    EXPECT_EQ(content_hash(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(content_hash("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(seen_line(ContentStamp{12, 0xaf63dc4c8601ec8cULL}, "/jobs/in/a,b.nc"),
              "12,af63dc4c8601ec8c,\"/jobs/in/a,b.nc\"\n");
    // The last line of a path wins; lines not in the form are passed over,
    // and so is a line a killed watch left unfinished.
    dir.write("w.csv.seen", "1,0000000000000001,/in/a.nc\n"
                            "2,00000000000000ff,\"/in/new\nline.nc\"\n"
                            "x,0000000000000001,/in/b.nc\n"
                            "3,123,/in/b.nc\n"
                            "4,0000000000000004,/in/a.nc\n"
                            "5,0000000000000005,/in/c.");
    const auto lines = read_seen_file(seen);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->size(), 2u);
    EXPECT_EQ(lines->at("/in/a.nc"), (ContentStamp{4, 4}));
    EXPECT_EQ(lines->at("\"/in/new\nline.nc\""), (ContentStamp{2, 255}));
    // The next line replaces the unfinished one.
    ASSERT_FALSE(append_seen_lines(seen, "6,0000000000000006,/in/c.nc\n").has_value());
    EXPECT_TRUE(testing::read_file(seen).ends_with("/in/a.nc\n6,0000000000000006,/in/c.nc\n"));
    EXPECT_EQ(read_seen_file(seen)->at("/in/c.nc"), (ContentStamp{6, 6}));

    // A row whose report is owed: its line is marked, and the last line of
    // its path says whether it still is.
    EXPECT_EQ(seen_line(ContentStamp{12, 0xaf63dc4c8601ec8cULL}, "/jobs/in/a,b.nc", true),
              "*12,af63dc4c8601ec8c,\"/jobs/in/a,b.nc\"\n");
    dir.write("w.csv.seen", "*1,0000000000000001,/in/a.nc\n"
                            "*2,0000000000000002,/in/b.nc\n"
                            "3,0000000000000003,/in/b.nc\n"
                            "4,0000000000000004,/in/c.nc\n"
                            "*5,0000000000000005,/in/c.nc\n"
                            "*x,0000000000000006,/in/d.nc\n");
    std::unordered_set<std::string> owed;
    const auto marked = read_seen_file(seen, &owed);
    ASSERT_TRUE(marked.has_value());
    EXPECT_EQ(marked->size(), 3u);
    EXPECT_EQ(marked->at("/in/a.nc"), (ContentStamp{1, 1}));
    EXPECT_EQ(marked->at("/in/b.nc"), (ContentStamp{3, 3}));
    EXPECT_EQ(marked->at("/in/c.nc"), (ContentStamp{5, 5}));
    EXPECT_EQ(owed, (std::unordered_set<std::string>{"/in/a.nc", "/in/c.nc"}));
}

// A full disk, made with the file-size limit of a child process: the write
// of the row stops part way.
TEST(WatchFiles, ShortWriteLeavesNoPartOfTheRow) {
    testing::TempDir dir;
    const Machine machine = three_axis();
    const std::string csv = dir.path() + "/rows.csv";
    BatchRow row;
    row.program = "/in/a.nc";
    ASSERT_FALSE(append_csv_row(csv, row, machine).has_value());
    const std::string before = testing::read_file(csv);
    row.program = "/in/b.nc";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{before.size() + 10, before.size() + 10};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        const std::optional<std::string> error = append_csv_row(csv, row, machine);
        ::_exit(error == std::optional<std::string>("File too large") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testing::read_file(csv), before);
    // The retry on the next scan adds the row whole.
    ASSERT_FALSE(append_csv_row(csv, row, machine).has_value());
    EXPECT_EQ(testing::read_file(csv), before + write_csv_row(row, machine));
}

TEST(WatchFiles, RowLines) {
    BatchRow row;
    row.program = "/jobs/in/sub/a.nc";
    row.total_seconds = 61;
    EXPECT_EQ(watch_row_line(row, "/jobs/in/"), "sub/a.nc  1 分 01 秒  \n");
    row.notes = {"無 M02／M30，可能是子程式檔", "X 軸裝不下"};
    EXPECT_EQ(watch_row_line(row, "/jobs/in"), "sub/a.nc  1 分 01 秒  無 M02／M30，可能是子程式檔、X 軸裝不下\n");
    row.error = "讀不到：No such file or directory";
    EXPECT_EQ(watch_row_line(row, "/jobs/in"), "sub/a.nc  分析失敗：讀不到：No such file or directory\n");
    row.error = "分析失敗：std::bad_alloc";
    EXPECT_EQ(watch_row_line(row, "/jobs/in"), "sub/a.nc  分析失敗：std::bad_alloc\n");
}

// Runs a script between scans instead of sleeping, and stops after it.
class ScriptedControl final : public WatchControl {
public:
    explicit ScriptedControl(std::vector<std::function<void()>> between) : between_(std::move(between)) {}
    // Stops once the scan after the last step has run.
    bool stop_requested() override { return next_ > between_.size(); }
    void wait(std::uint64_t seconds) override {
        waits.push_back(seconds);
        if (next_ < between_.size()) between_[next_]();
        ++next_;
    }
    std::vector<std::uint64_t> waits;

private:
    std::vector<std::function<void()>> between_;
    std::size_t next_ = 0;
};

// What one watch printed (its rows and its messages) and how long it waited
// between scans.
struct Watched {
    std::string out;
    std::string err;
    std::vector<std::uint64_t> waits;
};

// Watches plan.folder with the 3-axis machine, running each step of `between`
// in place of a wait between two scans, and stops after the last.
Watched run_watch(const WatchPlan& plan, std::vector<std::function<void()>> between) {
    ScriptedControl control(std::move(between));
    const Machine machine = three_axis();
    Session session;
    session.set_machine(machine);
    StringSink out;
    StringSink err;
    watch_loop(plan, session, machine, control, Streams{out, err});
    return Watched{out.text(), err.text(), control.waits};
}

TEST(WatchLoop, AnalysesStableNewFiles) {
    testing::TempDir dir;
    const std::string folder = dir.path() + "/in";
    fs::create_directory(folder);
    dir.write("in/old.nc", "G0 X1\nM30\n");
    WatchPlan plan;
    plan.folder = folder;
    plan.extensions = {"nc"};
    plan.interval = 7;
    plan.csv_path = dir.path() + "/rows.csv";
    // An earlier watch wrote the row of old.nc: present at the start, it is
    // not analysed until it changes.
    BatchRow earlier;
    earlier.program = folder + "/old.nc";
    ASSERT_FALSE(append_csv_row(*plan.csv_path, earlier, three_axis()).has_value());
    ASSERT_FALSE(append_seen_lines(seen_path(*plan.csv_path),
                                   seen_line(ContentStamp{10, content_hash("G0 X1\nM30\n")},
                                             canonical_in(folder, folder + "/old.nc")))
                     .has_value());
    auto bump_time = [&](const std::string& name) {
        fs::last_write_time(folder + "/" + name, fs::last_write_time(folder + "/" + name) + std::chrono::seconds(5));
    };
    const Watched watched = run_watch(plan, {
        [&] { dir.write("in/new.nc", "G0 X1\n"); },           // scan 2 sees it first
        [&] { dir.write("in/new.nc", "G0 X1\nG0 X2\nM30\n"); },  // scan 3: grown
        [] {},                                                 // scan 4: unchanged, analysed
        [&] { bump_time("old.nc"); },                          // scan 5: old.nc changed
        [] {},                                                 // scan 6: old.nc analysed
        [&] { fs::remove(folder + "/new.nc"); },               // scan 7: gone
        [&] { dir.write("in/new.nc", "G0 X1\nG0 X2\nM30\n"); },  // scan 8: back
        [] {},                                                 // scan 9: analysed again
    });

    EXPECT_EQ(watched.err, "  目前已有 1 支程式：1 支已有列，其餘 0 支穩定後分析\n");
    const std::vector<std::string> rows = testing::lines_of(watched.out);
    ASSERT_EQ(rows.size(), 3u) << watched.out;
    EXPECT_TRUE(rows[0].starts_with("new.nc  ")) << rows[0];
    EXPECT_TRUE(rows[1].starts_with("old.nc  ")) << rows[1];
    EXPECT_TRUE(rows[2].starts_with("new.nc  ")) << rows[2];
    EXPECT_EQ(watched.waits, std::vector<std::uint64_t>(9, 7));

    const std::vector<std::string> csv = testing::lines_of(testing::read_file(*plan.csv_path));
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_TRUE(csv[2].starts_with(folder + "/new.nc,"));
    EXPECT_TRUE(csv[3].starts_with(folder + "/old.nc,"));
}

// Reports mirror the folders below the watched one; a name two programs
// would share is made unique, and a program keeps its name when it is
// analysed again.
TEST(WatchLoop, HtmlReportsKeepTheirNames) {
    testing::TempDir dir;
    const std::string folder = dir.path() + "/in";
    fs::create_directories(folder + "/a");
    WatchPlan plan;
    plan.folder = folder;
    plan.extensions = {"nc", "mpf"};
    plan.html_dir = dir.path() + "/out";
    fs::create_directory(*plan.html_dir);
    const Watched watched = run_watch(plan, {
        [&] {
            dir.write("in/a/p.nc", "G0 X1\nM30\n");
            dir.write("in/p.mpf", "G0 X2\nM30\n");
            dir.write("in/p.nc", "G0 X3\nM30\n");
        },
        [] {},  // all three analysed
        [&] {
            fs::last_write_time(folder + "/p.nc", fs::last_write_time(folder + "/p.nc") + std::chrono::seconds(5));
        },
        [] {},  // p.nc analysed again
    });

    const std::vector<std::string> rows = testing::lines_of(watched.out);
    ASSERT_EQ(rows.size(), 4u) << watched.out;
    EXPECT_TRUE(rows[0].starts_with("a/p.nc  ") && !rows[0].ends_with(".html")) << rows[0];
    EXPECT_TRUE(rows[1].starts_with("p.mpf  ") && !rows[1].ends_with(".html")) << rows[1];
    EXPECT_TRUE(rows[2].starts_with("p.nc  ") && rows[2].ends_with("HTML 寫成 p~2.html")) << rows[2];
    EXPECT_TRUE(rows[3].starts_with("p.nc  ") && rows[3].ends_with("HTML 寫成 p~2.html")) << rows[3];
    EXPECT_NE(testing::read_file(*plan.html_dir + "/a/p.html").find(folder + "/a/p.nc"), std::string::npos);
    EXPECT_NE(testing::read_file(*plan.html_dir + "/p.html").find(folder + "/p.mpf"), std::string::npos);
    EXPECT_NE(testing::read_file(*plan.html_dir + "/p~2.html").find(folder + "/p.nc"), std::string::npos);
    EXPECT_FALSE(fs::exists(*plan.html_dir + "/p~3.html"));
}

// A report that failed to write (its folder is a file here) never holds its
// row back: the row goes into the CSV at once, saying that the report is
// tried again, and each later scan tries it. The seen file says the report is
// still owed until it is written, so a watch started again writes the report
// without a second row, and one started after it was written does nothing.
TEST(WatchLoop, FailedReportIsTriedAgainWithoutHoldingItsRow) {
    testing::TempDir dir;
    const std::string folder = dir.path() + "/in";
    fs::create_directory(folder);
    WatchPlan plan;
    plan.folder = folder;
    plan.extensions = {"nc"};
    plan.csv_path = dir.path() + "/rows.csv";
    plan.html_dir = dir.path() + "/out";
    const std::string report = *plan.html_dir + "/a.html";
    auto watch = [&](std::vector<std::function<void()>> steps) {
        Watched watched = run_watch(plan, std::move(steps));
        return std::pair<std::string, std::string>{std::move(watched.out), std::move(watched.err)};
    };
    auto block_reports = [&] {
        fs::remove_all(*plan.html_dir);
        dir.write("out", "not a folder\n");
    };
    auto allow_reports = [&] {
        fs::remove(*plan.html_dir);
        fs::create_directory(*plan.html_dir);
    };
    auto csv_lines = [&] { return testing::lines_of(testing::read_file(*plan.csv_path)); };
    auto last_seen_line = [&] { return testing::lines_of(testing::read_file(seen_path(*plan.csv_path))).back(); };
    constexpr std::string_view kLanded = "a.nc：HTML 報告重試後寫入了\n";

    // Analysed at scan 3; the report fails there and again at scan 4, the
    // row is in from scan 3 on.
    block_reports();
    const auto [first_out, first_err] = watch({[&] { dir.write("in/a.nc", "G0 X1\nM30\n"); }, [] {}, [] {}});
    const std::vector<std::string> first = testing::lines_of(first_out);
    ASSERT_EQ(first.size(), 1u) << first_out;
    EXPECT_TRUE(first[0].starts_with("a.nc  ")) << first[0];
    EXPECT_NE(first[0].find("HTML 寫入失敗："), std::string::npos) << first[0];
    EXPECT_TRUE(first[0].ends_with("（下次掃描再試）")) << first[0];
    std::vector<std::string> csv = csv_lines();
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_TRUE(csv[1].starts_with(folder + "/a.nc,")) << csv[1];
    EXPECT_NE(csv[1].find(",HTML 寫入失敗（重試中）,"), std::string::npos) << csv[1];
    EXPECT_TRUE(last_seen_line().starts_with("*")) << last_seen_line();
    EXPECT_EQ(first_err.find(kLanded), std::string::npos) << first_err;

    // Started again with a folder for the reports: the row is there, so only
    // the report is made, at the first scan, and the seen file says so.
    allow_reports();
    const auto [second_out, second_err] = watch({[] {}});
    EXPECT_EQ(second_err, "  目前已有 1 支程式：1 支已有列，其餘 0 支穩定後分析\n" + std::string(kLanded));
    EXPECT_EQ(second_out, "");
    EXPECT_NE(testing::read_file(report).find(folder + "/a.nc"), std::string::npos);
    EXPECT_EQ(csv_lines(), csv);
    EXPECT_FALSE(last_seen_line().starts_with("*")) << last_seen_line();

    // Started once more: nothing is owed any more.
    fs::remove(report);
    const auto [third_out, third_err] = watch({[] {}});
    EXPECT_EQ(third_err, "  目前已有 1 支程式：1 支已有列，其餘 0 支穩定後分析\n");
    EXPECT_EQ(third_out, "");
    EXPECT_FALSE(fs::exists(report));

    // Within one watch: a change analysed while the reports are blocked has
    // its row at once; its report lands at the scan after they are allowed.
    block_reports();
    const auto [fourth_out, fourth_err] =
        watch({[&] { dir.write("in/a.nc", "G0 X20\nM30\n"); }, [] {}, [] {}, allow_reports, [] {}});
    const std::vector<std::string> fourth = testing::lines_of(fourth_out);
    ASSERT_EQ(fourth.size(), 1u) << fourth_out;
    EXPECT_TRUE(fourth[0].ends_with("（下次掃描再試）")) << fourth[0];
    EXPECT_NE(fourth_err.find(kLanded), std::string::npos) << fourth_err;
    EXPECT_NE(testing::read_file(report).find(folder + "/a.nc"), std::string::npos);
    csv = csv_lines();
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_NE(csv[2].find(",HTML 寫入失敗（重試中）,"), std::string::npos) << csv[2];
    EXPECT_FALSE(last_seen_line().starts_with("*")) << last_seen_line();

    // A file changed while its report was owed and no watch ran is analysed
    // anew: one new row, no report-only pass.
    block_reports();
    watch({[&] { dir.write("in/a.nc", "G0 X30\nM30\n"); }, [] {}, [] {}});
    ASSERT_EQ(csv_lines().size(), 4u);
    EXPECT_TRUE(last_seen_line().starts_with("*")) << last_seen_line();
    allow_reports();
    dir.write("in/a.nc", "G0 X40\nM30\n");
    const auto [fifth_out, fifth_err] = watch({[] {}, [] {}});
    EXPECT_EQ(fifth_err.find(kLanded), std::string::npos) << fifth_err;
    EXPECT_TRUE(fifth_out.starts_with("a.nc  ")) << fifth_out;
    csv = csv_lines();
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[4].find("HTML"), std::string::npos) << csv[4];
    EXPECT_FALSE(last_seen_line().starts_with("*")) << last_seen_line();
}

// A report owed that would now replace a program of the folder is refused
// when tried again, said once, and owed no more.
TEST(WatchLoop, OwedReportThatWouldReplaceAProgramIsGivenUp) {
    testing::TempDir dir;
    const std::string folder = dir.path() + "/in";
    fs::create_directory(folder);
    WatchPlan plan;
    plan.folder = folder;
    plan.extensions = {"nc", "html"};
    plan.csv_path = dir.path() + "/rows.csv";
    plan.html_dir = folder + "/out";
    dir.write("in/out", "not a folder\n");
    const std::string program = "(a program named like the report)\nM30\n";
    const Watched watched = run_watch(plan, {
        [&] { dir.write("in/a.nc", "G0 X1\nM30\n"); },
        [] {},  // a.nc analysed, its report fails
        [&] {
            fs::remove(*plan.html_dir);
            fs::create_directory(*plan.html_dir);
            dir.write("in/out/a.html", program);
        },
        [] {},
    });
    EXPECT_NE(watched.err.find("\na.nc：HTML 沒有寫：會蓋掉 a.html\n"), std::string::npos) << watched.err;
    EXPECT_EQ(watched.err.find("重試後寫入"), std::string::npos) << watched.err;
    EXPECT_EQ(testing::read_file(*plan.html_dir + "/a.html"), program);
    const std::vector<std::string> seen = testing::lines_of(testing::read_file(seen_path(*plan.csv_path)));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen[0].starts_with("*") && seen[0].ends_with("/in/a.nc")) << seen[0];
    EXPECT_FALSE(seen.back().starts_with("*")) << seen.back();
}

TEST(WatchLoop, OwnCsvIsNotAProgram) {
    testing::TempDir dir;
    WatchPlan plan;
    plan.folder = dir.path();
    plan.extensions = {"nc", "txt"};
    plan.csv_path = dir.path() + "/rows.txt";
    const Watched watched = run_watch(plan, {[&] { dir.write("a.nc", "M30\n"); }, [] {}, [] {}, [] {}, [] {}, [] {}});
    EXPECT_EQ(testing::lines_of(watched.out), std::vector<std::string>{"a.nc  0 分 02 秒  "});
    EXPECT_EQ(testing::lines_of(testing::read_file(*plan.csv_path)).size(), 2u);
}

TEST(WatchLoop, CsvFailureDoesNotStop) {
    testing::TempDir dir;
    WatchPlan plan;
    plan.folder = dir.path();
    plan.extensions = {"nc"};
    plan.csv_path = dir.path() + "/missing/rows.csv";
    const Watched watched = run_watch(plan, {[&] { dir.write("a.nc", "M30\n"); }, [] {}, [&] { dir.write("b.nc", "M30\n"); }, [] {},
                             [&] { fs::create_directory(dir.path() + "/missing"); }});
    // Each program is analysed and printed once: a.nc at scan 3, b.nc at
    // scan 5. A row the CSV refused waits and goes in, in order, once the
    // folder is there (scan 6); each refusal of a new row is said once.
    const std::vector<std::string> printed = testing::lines_of(watched.out);
    ASSERT_EQ(printed.size(), 2u) << watched.out;
    EXPECT_TRUE(printed[0].starts_with("a.nc  ")) << printed[0];
    EXPECT_TRUE(printed[1].starts_with("b.nc  ")) << printed[1];
    const std::string message =
        "無法附加到 " + *plan.csv_path + "：No such file or directory（這一列沒有寫入，下次掃描再試）\n";
    EXPECT_EQ(watched.err, "  目前已有 0 支程式：0 支已有列，其餘 0 支穩定後分析\n" + message + message);
    const std::vector<std::string> csv = testing::lines_of(testing::read_file(*plan.csv_path));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_TRUE(csv[0].starts_with(std::string(kCsvByteOrderMark) + "程式,")) << csv[0];
    EXPECT_TRUE(csv[1].starts_with(dir.path() + "/a.nc,")) << csv[1];
    EXPECT_TRUE(csv[2].starts_with(dir.path() + "/b.nc,")) << csv[2];
}

// A CSV made ready empty before the watch starts gets the mark and the header
// with the first row.
TEST(WatchLoop, EmptyCsvIsNew) {
    testing::TempDir dir;
    fs::create_directory(dir.path() + "/in");
    WatchPlan plan;
    plan.folder = dir.path() + "/in";
    plan.extensions = {"nc"};
    plan.csv_path = dir.write("w.csv", "");
    const Watched watched = run_watch(plan, {[&] { dir.write("in/a.nc", "G0 X1\nM30\n"); }, [] {}});
    EXPECT_EQ(watched.err, "  目前已有 0 支程式：0 支已有列，其餘 0 支穩定後分析\n");
    const std::string csv = testing::read_file(*plan.csv_path);
    EXPECT_TRUE(csv.starts_with(std::string(kCsvByteOrderMark) + std::string(kCsvHeader) + plan.folder + "/a.nc,"))
        << csv;
    EXPECT_EQ(testing::lines_of(csv).size(), 2u);
}

// A watch that scans twice: the first scan notes the files, the second
// analyses the ones due. Its start line and the names it printed rows for.
struct TwoScans {
    std::string start;
    std::vector<std::string> rows;
};

TwoScans watch_two_scans(const std::string& folder, const std::string& csv) {
    WatchPlan plan;
    plan.folder = folder;
    plan.extensions = {"nc"};
    plan.csv_path = csv;
    const Watched watched = run_watch(plan, {[] {}});
    TwoScans run;
    run.start = watched.err;
    for (const std::string& line : testing::lines_of(watched.out)) run.rows.push_back(line.substr(0, line.find("  ")));
    return run;
}

std::string start_line(int present, int handled) {
    return "  目前已有 " + std::to_string(present) + " 支程式：" + std::to_string(handled) + " 支已有列，其餘 " +
           std::to_string(present - handled) + " 支穩定後分析\n";
}

void set_modified(const std::string& path, struct timespec when) {
    const struct timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct timespec modified_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mtim;
}

// A watch restarted on the same folder writes a row for exactly the files
// whose bytes it has no row for, whatever their times say and however the
// folder is typed.
TEST(WatchRestart, ContentDecides) {
    struct Case {
        const char* what;
        // Runs while no watch runs; returns the folder as typed for the restart.
        std::function<std::string(const testing::TempDir&, const std::string& folder, const std::string& csv)> between;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"unchanged", [](auto&, const std::string& folder, auto&) { return folder; }, {}},
        {"typed with a slash", [](auto&, const std::string& folder, auto&) { return folder + "/"; }, {}},
        {"typed with ./", [](const auto& dir, auto&, auto&) { return dir.path() + "/./in"; }, {}},
        {"typed relative", [](auto&, const std::string& folder, auto&) { return fs::relative(folder).string(); }, {}},
        {"typed through a link",
         [](const auto& dir, const std::string& folder, auto&) {
             fs::create_directory_symlink(folder, dir.path() + "/link");
             return dir.path() + "/link";
         },
         {}},
        {"touched, same bytes",
         [](auto&, const std::string& folder, auto&) {
             struct timespec later = modified_of(folder + "/a.nc");
             later.tv_sec += 60;
             set_modified(folder + "/a.nc", later);
             return folder;
         },
         {}},
        {"edited and copied in with its older time",
         [](const auto& dir, const std::string& folder, auto&) {
             struct timespec older = modified_of(folder + "/a.nc");
             older.tv_sec -= 3600;
             dir.write("in/a.nc", "G0 X1\nG0 X5\nM30\n");
             set_modified(folder + "/a.nc", older);
             return folder;
         },
         {"a.nc"}},
        {"edited, same size and time",
         [](const auto& dir, const std::string& folder, auto&) {
             const struct timespec same = modified_of(folder + "/a.nc");
             dir.write("in/a.nc", "G0 X9\nM30\n");
             set_modified(folder + "/a.nc", same);
             return folder;
         },
         {"a.nc"}},
        {"arrived with an old time",
         [](const auto& dir, const std::string& folder, auto&) {
             dir.write("in/d.nc", "G0 X4\nM30\n");
             set_modified(folder + "/d.nc", {1000000, 0});
             return folder;
         },
         {"d.nc"}},
        {"its row taken out of the CSV",
         [](const auto& dir, const std::string& folder, const std::string& csv) {
             std::string text = testing::read_file(csv);
             const std::size_t row = text.find(folder + "/b.nc,");
             text.erase(row, text.find('\n', row) + 1 - row);
             dir.write("rows.csv", text);
             return folder;
         },
         {"b.nc"}},
        {"its seen line cut off by a kill",
         [](auto&, const std::string& folder, const std::string& csv) {
             fs::resize_file(seen_path(csv), fs::file_size(seen_path(csv)) - 3);
             return folder;
         },
         {"sub/c.nc"}},
        {"CSV removed, seen file left",
         [](auto&, const std::string& folder, const std::string& csv) {
             fs::remove(csv);
             return folder;
         },
         {"a.nc", "b.nc", "sub/c.nc"}},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        const std::string folder = dir.path() + "/in";
        fs::create_directories(folder + "/sub");
        dir.write("in/a.nc", "G0 X1\nM30\n");
        dir.write("in/b.nc", "G0 X2\nM30\n");
        dir.write("in/sub/c.nc", "G0 X3\nM30\n");
        const std::string csv = dir.path() + "/rows.csv";
        const TwoScans first = watch_two_scans(folder, csv);
        EXPECT_EQ(first.start, start_line(3, 0)) << c.what;
        EXPECT_EQ(first.rows, (std::vector<std::string>{"a.nc", "b.nc", "sub/c.nc"})) << c.what;

        const std::string typed = c.between(dir, folder, csv);
        const std::size_t rows_before = fs::exists(csv) ? testing::lines_of(testing::read_file(csv)).size() : 1;
        const TwoScans restart = watch_two_scans(typed, csv);
        const int present = c.rows == std::vector<std::string>{"d.nc"} ? 4 : 3;
        EXPECT_EQ(restart.start, start_line(present, present - static_cast<int>(c.rows.size()))) << c.what;
        EXPECT_EQ(restart.rows, c.rows) << c.what;
        EXPECT_EQ(testing::lines_of(testing::read_file(csv)).size(), rows_before + c.rows.size()) << c.what;
        // The new rows count at the next start.
        EXPECT_TRUE(watch_two_scans(typed, csv).rows.empty()) << c.what;
        EXPECT_TRUE(watch_two_scans(folder, csv).rows.empty()) << c.what;
    }
}

// An old CSV without a seen file: the time decides once and starts the seen
// file, so a later edit with an older time is not missed.
TEST(WatchRestart, OldCsvStartsItsSeenFile) {
    testing::TempDir dir;
    const std::string folder = dir.path() + "/in";
    fs::create_directory(folder);
    dir.write("in/a.nc", "G0 X1\nM30\n");
    dir.write("in/b.nc", "G0 X2\nM30\n");
    const std::string csv = dir.path() + "/rows.csv";
    EXPECT_EQ(watch_two_scans(folder, csv).rows, (std::vector<std::string>{"a.nc", "b.nc"}));
    fs::remove(seen_path(csv));
    struct timespec older = modified_of(csv);
    older.tv_sec -= 60;
    set_modified(folder + "/a.nc", older);
    set_modified(folder + "/b.nc", older);

    const TwoScans restart = watch_two_scans(folder, csv);
    EXPECT_EQ(restart.start, start_line(2, 2));
    EXPECT_TRUE(restart.rows.empty());
    ASSERT_TRUE(fs::exists(seen_path(csv)));
    EXPECT_EQ(read_seen_file(seen_path(csv))->size(), 2u);

    dir.write("in/b.nc", "G0 X7\nG0 X8\nM30\n");
    set_modified(folder + "/b.nc", older);
    EXPECT_EQ(watch_two_scans(folder, csv).rows, std::vector<std::string>{"b.nc"});
}

}  // namespace
}  // namespace tarn::cli
