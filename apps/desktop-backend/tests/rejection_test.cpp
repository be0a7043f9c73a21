// The failures a user meets on the page come with a code and the values
// their message is built from, so that the page words them in its own
// language; the message itself stays the back end's text. Faults of the
// caller (a wrong argument) carry no code.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "handler_support.hpp"
#include "tarn/desktop/transport.hpp"

namespace tarn::desktop {
namespace {

using testing::call;
using testing::TempDir;

using Values = std::vector<std::pair<std::string, std::string>>;

std::string args_of(const nlohmann::json& value) { return value.dump(); }

nlohmann::json paths_and_texts(const std::vector<std::string>& paths, const std::vector<std::string>& texts = {}) {
    return {{"paths", paths}, {"texts", texts}};
}

TEST(RejectionTest, EveryFailureAUserMeetsCarriesItsCodeAndValues) {
    const TempDir dir;
    AppState state;
    const std::string kept = dir.write("kept.nc", "G0 X1\nM30\n");
    const std::string gone = dir.path() + "/gone.nc";  // chosen, then moved away before the run
    const std::string other = dir.write("other.nc", "M30\n");
    const std::string report = dir.path() + "/no/such/folder/r.html";
    for (const std::string& p : {kept, gone, dir.path()}) state.grant_read(p);
    state.grant_write(report);

    const Values unreadable = {{"path", gone}, {"reason", "No such file or directory"}, {"errno", "ENOENT"}};
    nlohmann::json multi = paths_and_texts({kept, gone});
    multi["files"] = nlohmann::json::array();
    struct Case {
        const char* what;
        std::string command;
        std::string args;
        std::string code;
        Values values;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no report before a run", "save_report", args_of({{"path", report}, {"kind", "html"}}), "no-report", {},
         "還沒有可以匯出的報告 —— 請先按「計算工時」。"},
        {"inspect, a file gone", "inspect", args_of({{"paths", {kept, gone}}}), "file-unreadable", unreadable,
         "讀不到 " + gone + "：No such file or directory"},
        // inspect names a folder as one (the page says it is not read); a
        // command that reads the program refuses it.
        {"estimate, a folder", "estimate", args_of(paths_and_texts({dir.path()})), "file-unreadable",
         {{"path", dir.path()}, {"reason", "Is a directory"}, {"errno", "EISDIR"}},
         "讀不到 " + dir.path() + "：Is a directory"},
        {"scan, a file gone", "scan", args_of(paths_and_texts({kept, gone})), "file-unreadable", unreadable,
         "讀不到 " + gone + "：No such file or directory"},
        {"estimate, a file gone", "estimate", args_of(paths_and_texts({kept, gone})), "file-unreadable", unreadable,
         "讀不到 " + gone + "：No such file or directory"},
        {"operations, a file gone", "estimate_multi", args_of(multi), "file-unreadable", unreadable,
         "讀不到 " + gone + "：No such file or directory"},
        {"a path not chosen", "estimate", args_of(paths_and_texts({other})), "path-not-granted", {{"path", other}},
         "這個路徑不是經由選檔視窗或拖放取得的：" + other},
        {"no program", "estimate", args_of(paths_and_texts({})), "no-program", {}, "沒有可分析的檔案"},
        {"no operations", "estimate_multi", args_of({{"files", nlohmann::json::array()}, {"paths", nlohmann::json::array()},
                                                     {"texts", nlohmann::json::array()}}),
         "no-program", {}, "沒有可分析的檔案"},
        {"a wrong argument", "estimate", R"({"paths":[1],"texts":[]})", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Reply reply = call(state, c.command, c.args);
        const auto* rejected = std::get_if<Rejection>(&reply);
        ASSERT_NE(rejected, nullptr);
        EXPECT_EQ(rejected->code, c.code);
        EXPECT_EQ(rejected->values, c.values);
        if (!c.message.empty()) {
            EXPECT_EQ(rejected->message, c.message);
        }
    }

    // A report that cannot be written, after a run.
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(
        call(state, "estimate", args_of(paths_and_texts({kept})))));
    const Reply unwritable = call(state, "save_report", args_of({{"path", report}, {"kind", "html"}}));
    ASSERT_TRUE(std::holds_alternative<Rejection>(unwritable));
    EXPECT_EQ(std::get<Rejection>(unwritable),
              (Rejection{"寫不了 " + report + "：No such file or directory", "report-unwritable",
                         {{"path", report}, {"reason", "No such file or directory"}, {"errno", "ENOENT"}}}));

    // A broken lock, on every later command.
    run_body(state, "probe", [](AppState& s) -> Reply {
        Result<StateGuard> guard = lock_state(s);
        EXPECT_TRUE(guard.ok());
        throw std::runtime_error("boom");
    });
    const Reply broken = call(state, "estimate", args_of(paths_and_texts({kept})));
    EXPECT_EQ(std::get<Rejection>(broken),
              (Rejection{"上一次分析異常結束，請重新啟動程式。", "lock-broken"}));
}

// On the wire a coded rejection is the object {code, values, message}; any
// other stays its text alone, as the page has always read it.
TEST(RejectionTest, TheWindowAnswersACodedRejectionAsAnObject) {
    const HttpAnswer coded =
        answer_for(Reply(Rejection{"讀不到 /a/g.nc：No such file or directory", "file-unreadable",
                                   {{"path", "/a/g.nc"}, {"reason", "No such file or directory"}, {"errno", "ENOENT"}}}));
    EXPECT_EQ(coded.status, 400);
    const nlohmann::json body = nlohmann::json::parse(std::string(coded.body.begin(), coded.body.end()));
    EXPECT_EQ(body, nlohmann::json::parse(R"({"code":"file-unreadable",
        "values":{"path":"/a/g.nc","reason":"No such file or directory","errno":"ENOENT"},
        "message":"讀不到 /a/g.nc：No such file or directory"})"));
    // A path that is not UTF-8 still gives a body the page can read.
    const HttpAnswer odd = answer_for(Reply(Rejection{"讀不到 /\xff：x", "file-unreadable", {{"path", "/\xff"}}}));
    EXPECT_EQ(nlohmann::json::parse(std::string(odd.body.begin(), odd.body.end()))["values"]["path"], "/\xEF\xBF\xBD");

    const HttpAnswer plain = answer_for(Reply(Rejection{"不認得的指令「x」"}));
    EXPECT_EQ(nlohmann::json::parse(std::string(plain.body.begin(), plain.body.end())), "不認得的指令「x」");
}

}  // namespace
}  // namespace tarn::desktop
