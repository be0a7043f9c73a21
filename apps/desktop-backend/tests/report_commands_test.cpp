// Report options, operation snapshots and saving a report, through the
// handler on the Session's last run.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <grp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handler_support.hpp"

namespace tarn::desktop {
namespace {

using testing::answer;
using testing::call;
using testing::describe;
using testing::estimate_reply;
using testing::rejection;
using testing::ReplyParts;
using testing::TempDir;

// Two tools (so the per-tool section has rows) and no program end (so the
// diagnostics section has a finding).
const std::string kTwoToolProgram = "T1 M6\nG0 X10 Y10\nG1 X50 F1200\nT2 M6\nG1 Y40 F800\n";
// The page sends its file map before every run; the reports name the program after it.
const std::string kFileMap = R"({"files":[["part.nc",1,5]]})";
// Two different images, so that the tests can tell which operation a snapshot went to. The HTML is
// searched for these exact strings, which relies on the report embedding the data URL unchanged.
const std::string kPngA = "data:image/png;base64,QUFBQQ==";
const std::string kPngB = "data:image/png;base64,QkJCQg==";

// Dumping the texts through the JSON library escapes their line breaks and quotes. With "paths"
// empty, the programs come from the texts alone and no read grant is needed.
std::string texts_args(const std::vector<std::string>& texts) {
    return "{\"paths\":[],\"texts\":" + nlohmann::json(texts).dump() + "}";
}
std::string multi_args(const std::vector<std::string>& texts) {
    return "{\"files\":[],\"paths\":[],\"texts\":" + nlohmann::json(texts).dump() + "}";
}
// Path and kind are both escaped, so unusual kinds, the empty one included, reach the handler as
// given.
std::string save_args(const std::string& path, const std::string& kind) {
    return "{\"path\":" + nlohmann::json(path).dump() + ",\"kind\":" + nlohmann::json(kind).dump() + "}";
}

// Returns a copy, because the guard ends with this function and a reference into the Session would
// then be used without the lock.
ReportOptions options_of(AppState& state) {
    Result<StateGuard> guard = lock_state(state);
    return guard->session().report_options();
}

// Gives an empty string before the first run, so it can be called at any time, unlike workbook_of.
std::string html_of(AppState& state) {
    Result<StateGuard> guard = lock_state(state);
    const Session& s = guard->session();
    return s.last_analysis() ? s.last_analysis()->html_report : std::string();
}

// Call this only after a run: the analysis is dereferenced without a check.
std::vector<std::uint8_t> workbook_of(AppState& state) {
    Result<StateGuard> guard = lock_state(state);
    return guard->session().last_analysis()->xlsx_workbook;
}

// Opened in binary mode so that a workbook comes back byte for byte.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool shows(const std::string& html, std::string_view heading) { return html.find(heading) != std::string::npos; }

// Searched for as whole headings, since the bare words could also occur elsewhere in the report.
// The second stops at the opening bracket, which leaves the text after it free to vary.
constexpr std::string_view kPerTool = "<h2>逐刀具</h2>";
constexpr std::string_view kDiagnostics = "<h2>診斷（";

// ---- set_report_options -------------------------------------------------------

TEST(ReportOptionsTest, EveryCallReplacesTheWholeOptions) {
    AppState state;
    // Sets every field checked here, so that the shorter calls that follow can show fields being
    // cleared and not merely left at their defaults.
    ASSERT_EQ(answer(call(state, "set_report_options",
                          R"({"company":"甲","customer":"乙","job":"J1","author":"A","date":"2026-01-02","note":"N",)"
                          R"("hide":["limits","scale"],"trajectoryPng":")" + kPngA + "\"}")),
              nullptr);
    ReportOptions full;
    full.company = "甲";
    full.customer = "乙";
    full.job = "J1";
    full.author = "A";
    full.date = "2026-01-02";
    full.note = "N";
    full.trajectory_png = kPngA;
    // Names in "hide" turn flags off: "limits" and "scale" clear these two, and the other sections
    // keep their default of being shown.
    full.show_limits = full.show_scale = false;
    EXPECT_EQ(options_of(state), full);  // before any run: stored, nothing rendered
    EXPECT_EQ(html_of(state), "");

    // Only the company: everything else cleared, every section shown.
    ASSERT_EQ(answer(call(state, "set_report_options", R"({"company":"丙","customer":null,"hide":null})")), nullptr);
    // Starts from the defaults, so the comparison shows that a null "customer", a null "hide" and
    // the keys left out altogether all end up as defaults.
    ReportOptions company;
    company.company = "丙";
    EXPECT_EQ(options_of(state), company);
    ASSERT_EQ(answer(call(state, "set_report_options", R"({"hide":[]})")), nullptr);
    EXPECT_EQ(options_of(state), ReportOptions{});
}

TEST(ReportOptionsTest, AnUnknownSectionChangesNothing) {
    AppState state;
    ASSERT_EQ(answer(call(state, "set_report_options", R"({"company":"甲","hide":["travel"]})")), nullptr);
    // The state to be preserved has a company and a hidden section, so that a request applied only
    // in part would show as a difference.
    const ReportOptions before = options_of(state);
    const std::string described = describe(state);
    struct Case {
        std::string hide;
        std::string message;
    };
    // Section keys are matched exactly: capitals, an underscore in place of the hyphen, an empty
    // key and a leading space are each refused. The first row puts a valid key before the wrong
    // one, and the message names the wrong one.
    const Case cases[] = {
        {R"(["travel","Travel"])", "認不得的章節「Travel」"},
        {R"(["per_tool"])", "認不得的章節「per_tool」"},
        {R"(["limits",""])", "認不得的章節「」"},
        {R"([" scale"])", "認不得的章節「 scale」"},
    };
    for (const Case& c : cases) {
        // A new company travels with each bad list. If fields were stored before the list was
        // checked, the comparison on the next line would find it.
        EXPECT_EQ(rejection(call(state, "set_report_options", R"({"company":"乙","hide":)" + c.hide + "}")), c.message);
        EXPECT_EQ(options_of(state), before) << c.hide;
        EXPECT_EQ(describe(state), described);
    }
    // A key given twice hides its section once.
    ASSERT_EQ(answer(call(state, "set_report_options", R"({"hide":["semantic","semantic"]})")), nullptr);
    // Built from the defaults, so it also shows that the company stored at the start is gone after
    // this accepted call.
    ReportOptions semantic;
    semantic.show_semantic = false;
    EXPECT_EQ(options_of(state), semantic);
}

TEST(ReportOptionsTest, HiddenSectionsLeaveTheReportsAndStayForTheNextRun) {
    AppState state;
    ASSERT_EQ(answer(call(state, "set_file_map", kFileMap)), nullptr);
    const ReplyParts first = estimate_reply(call(state, "estimate", texts_args({kTwoToolProgram})));
    const std::string html = first.header["html"].get<std::string>();
    // Both headings have to be there to begin with, or their absence later would prove nothing.
    ASSERT_TRUE(shows(html, kPerTool));
    ASSERT_TRUE(shows(html, kDiagnostics));
    const std::string text_report = first.header["report"].get<std::string>();

    ASSERT_EQ(answer(call(state, "set_report_options", R"({"hide":["per-tool","diagnostics"]})")), nullptr);
    // Read from the Session with no run in between, so the options call itself has to re-render
    // the stored report.
    const std::string hidden = html_of(state);
    EXPECT_FALSE(shows(hidden, kPerTool));
    EXPECT_FALSE(shows(hidden, kDiagnostics));
    EXPECT_NE(workbook_of(state), first.workbook);
    {
        // The inner block releases the state before the next command, which has to take the same
        // lock.
        Result<StateGuard> guard = lock_state(state);
        EXPECT_EQ(guard->session().last_analysis()->text_report, text_report);  // never re-rendered
    }
    // The same program runs again with no options sent, so the hidden sections can only come from
    // what the Session kept.
    const ReplyParts next = estimate_reply(call(state, "estimate", texts_args({kTwoToolProgram})));
    EXPECT_FALSE(shows(next.header["html"].get<std::string>(), kPerTool));
    EXPECT_FALSE(shows(next.header["html"].get<std::string>(), kDiagnostics));
    // A re-render and a new run under the same options have to give the same page to the byte.
    EXPECT_EQ(next.header["html"], hidden);
}

// ---- set_op_pngs ----------------------------------------------------------------

TEST(OperationSnapshotsTest, StoredInTheFirstOperationsAndEmbedded) {
    AppState state;
    // Three operations for two snapshots, which leaves the last one to show that a short list is
    // accepted and that operations beyond it are untouched.
    const ReplyParts run = estimate_reply(call(state, "estimate_multi", multi_args({kTwoToolProgram, kTwoToolProgram, kTwoToolProgram})));
    ASSERT_FALSE(shows(run.header["html"].get<std::string>(), kPngA));
    ASSERT_EQ(answer(call(state, "set_op_pngs", R"({"pngs":[")" + kPngA + R"(",")" + kPngB + "\"]}")), nullptr);
    {
        Result<StateGuard> guard = lock_state(state);
        const Session& s = guard->session();
        ASSERT_EQ(s.operations().size(), 3u);
        // Snapshots are assigned by position: the first in the list belongs to the first
        // operation.
        EXPECT_EQ(s.operations()[0].png, kPngA);
        EXPECT_EQ(s.operations()[1].png, kPngB);
        EXPECT_FALSE(s.operations()[2].png.has_value());
    }
    const std::string html = html_of(state);
    EXPECT_TRUE(shows(html, kPngA));
    EXPECT_TRUE(shows(html, kPngB));
    // null removes a snapshot; the list need not cover every operation.
    ASSERT_EQ(answer(call(state, "set_op_pngs", R"({"pngs":[null]})")), nullptr);
    EXPECT_FALSE(shows(html_of(state), kPngA));
    // The second operation lies beyond the one-element list, so it keeps the snapshot from the
    // earlier call.
    EXPECT_TRUE(shows(html_of(state), kPngB));
}

TEST(OperationSnapshotsTest, AfterOneProgramNothingIsStored) {
    AppState state;
    ASSERT_EQ(answer(call(state, "set_op_pngs", R"({"pngs":[null]})")), nullptr);  // before any run
    ASSERT_EQ(answer(call(state, "set_file_map", kFileMap)), nullptr);
    const ReplyParts run = estimate_reply(call(state, "estimate", texts_args({kTwoToolProgram})));
    // Answered as a success although a single program has no operations to hold a picture; the
    // checks below show that the request left the report as it was.
    ASSERT_EQ(answer(call(state, "set_op_pngs", R"({"pngs":[")" + kPngA + "\"]}")), nullptr);
    Result<StateGuard> guard = lock_state(state);
    EXPECT_TRUE(guard->session().operations().empty());
    EXPECT_EQ(guard->session().last_analysis()->html_report, run.header["html"]);
}

// ---- save_report ------------------------------------------------------------------

TEST(SaveReportTest, RefusalsTouchNoFile) {
    const TempDir dir;
    AppState state;
    const std::string target = dir.path() + "/report.html";
    // Granted before the first save, so that the refusals that follow are about the missing report
    // and not about the path.
    state.grant_write(target);
    // Before any run.
    EXPECT_EQ(rejection(call(state, "save_report", save_args(target, "html"))),
              "還沒有可以匯出的報告 —— 請先按「計算工時」。");
    EXPECT_EQ(rejection(call(state, "save_report", save_args(target, "xlsx"))),
              "還沒有可以匯出的報告 —— 請先按「計算工時」。");
    // From here on a report exists, so each later refusal has to come from the kind, the grant or
    // the file system.
    estimate_reply(call(state, "estimate", texts_args({kTwoToolProgram})));
    // Kinds are matched with regard to case, so "HTML" and "Xlsx" are as unknown as "pdf".
    for (const std::string kind : {"pdf", "HTML", "Xlsx", "txt", ""}) {
        EXPECT_EQ(rejection(call(state, "save_report", save_args(target, kind))), "認不得的報告種類「" + kind + "」");
    }
    // A path the save dialog never produced, also one granted only for reading.
    const std::string other = dir.path() + "/other.html";
    state.grant_read(other);
    EXPECT_EQ(rejection(call(state, "save_report", save_args(other, "html"))),
              "這個路徑不是經由選檔視窗或拖放取得的：" + other);
    // A folder that does not exist.
    const std::string nowhere = dir.path() + "/missing/report.html";
    // Granting the path lets the save get as far as the file system, whose own reason then appears
    // in the message.
    state.grant_write(nowhere);
    EXPECT_EQ(rejection(call(state, "save_report", save_args(nowhere, "html"))),
              "寫不了 " + nowhere + "：No such file or directory");
    // A folder where the file should be.
    state.grant_write(dir.path());
    EXPECT_EQ(rejection(call(state, "save_report", save_args(dir.path(), "html"))),
              "寫不了 " + dir.path() + "：Is a directory");
    // Covers all the refusals at once: neither a report nor a temporary file may remain from them.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SaveReportTest, ProtectedFileIsRefusedWithTheUsersRights) {
    const TempDir dir;
    // Anyone may create, rename or delete files in this folder, so only the mode of the file
    // itself can cause the refusal. Merely renaming a new file over the old one would succeed
    // here, since a rename asks for rights on the folder and not on the file it replaces.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string target = dir.write("report.html", "kept\n");
    // The user's own report, made read-only; a test run by root drops to
    // "nobody" in a child to be that user.
    const bool root = ::geteuid() == 0;
    if (root) {
        // Gives the file to the user id that the child takes on below, so that root's run also
        // tests an owner facing a read-only file of their own.
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    // Has to follow the write above. Root ignores these mode bits, which is why a root process
    // cannot make the check itself.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    // Builds its own state and run, so it works the same in this process or in a child. It returns
    // a bool because an expectation that fails in a child is not counted by the parent.
    const auto refused = [&] {
        AppState state;
        state.grant_write(target);
        estimate_reply(call(state, "estimate", texts_args({kTwoToolProgram})));
        return rejection(call(state, "save_report", save_args(target, "html"))) ==
               "寫不了 " + target + "：Permission denied";
    };
    if (!root) {
        EXPECT_TRUE(refused());
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Groups are dropped before the user id, since changing them needs the rights that
            // setuid gives up. Exit code 2 means the switch of user failed, and 1 that the save
            // was not refused as expected. Using _exit skips exit handlers and the destructor of
            // dir, which stays with the parent.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            ::_exit(refused() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit code means something only after a normal exit; a child ended by a signal fails
        // here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Whichever process tried the save, the old content has to be intact, not truncated before the
    // refusal.
    EXPECT_EQ(file_bytes(target), "kept\n");
}

TEST(SaveReportTest, WritesTheStoredReportAsItNowIs) {
    const TempDir dir;
    AppState state;
    const std::string book = dir.path() + "/report.xlsx";
    const std::string page = dir.path() + "/report.html";
    state.grant_write(book);
    state.grant_write(page);
    const ReplyParts run = estimate_reply(call(state, "estimate", texts_args({kTwoToolProgram})));
    ASSERT_EQ(answer(call(state, "save_report", save_args(book, "xlsx"))), nullptr);
    // The first save is compared with the reply of the run, so the file holds the same bytes the
    // page received.
    EXPECT_EQ(file_bytes(book), std::string(run.workbook.begin(), run.workbook.end()));
    ASSERT_EQ(answer(call(state, "save_report", save_args(page, "html"))), nullptr);
    EXPECT_EQ(file_bytes(page), run.header["html"].get<std::string>());

    // New options: the saved files replace the old ones with the re-rendered reports.
    ASSERT_EQ(answer(call(state, "set_report_options", R"({"company":"Acme","hide":["limits"]})")), nullptr);
    ASSERT_EQ(answer(call(state, "save_report", save_args(book, "xlsx"))), nullptr);
    // Read after the options call, as that is when the stored workbook changes; the file is then
    // compared with this newer one.
    const std::vector<std::uint8_t> rerendered = workbook_of(state);
    // If the two workbooks were equal, the next check could not tell a replaced file from a stale
    // one.
    EXPECT_NE(rerendered, run.workbook);
    EXPECT_EQ(file_bytes(book), std::string(rerendered.begin(), rerendered.end()));
    ASSERT_EQ(answer(call(state, "save_report", save_args(page, "html"))), nullptr);
    EXPECT_EQ(file_bytes(page), html_of(state));
    EXPECT_NE(file_bytes(page).find("Acme"), std::string::npos);
    // Nothing but the two reports in the folder: no temporary file is left.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no fixed order, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"report.html", "report.xlsx"}));
}

}  // namespace
}  // namespace tarn::desktop
