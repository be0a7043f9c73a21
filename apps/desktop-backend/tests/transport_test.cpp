// The command transport without a window: which requests may reach a
// command, how replies become answers, the shell commands' arguments, and
// dropped URI lists.

#include "tarn/desktop/transport.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <nlohmann/json.hpp>

#include "../src/json_writer.hpp"
#include "tarn/desktop/app_context.hpp"

namespace tarn::desktop {
// The same hand-written declarations as in serve_test.cpp; a change to either function's signature
// has to be made in both places.
AssetStore fixture_assets();
AssetStore embedded_assets();
}  // namespace tarn::desktop

namespace {

using namespace tarn::desktop;
using tarn::Result;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(AdmitCommand, OnlyThePostsOfTheMainViewShowingTheAppOrigin) {
    // The address the main view shows at the time of the request, which is checked apart from the
    // origin header.
    const std::string_view page = "tarn://localhost/index.html";
    struct Case {
        std::string name;
        CommandRequest request;
        int status;  // 0: admitted
        std::string command;
    };
    // Each refused case breaks one condition and keeps the others, so the status tells which check
    // fired: 405 for the method, 403 for the sender, 400 for a missing name. A missing origin
    // header is accepted, but the text "null" is not. Without the header the page shown still
    // counts, which is why "about:blank" is refused. The name is decoded after the prefix, so
    // "shell%3Aopen_dialog" becomes "shell:open_dialog", and a query is dropped.
    const Case cases[] = {
        {"plain", {"POST", "/__tarn_ipc/init", "tarn://localhost", true, page}, 0, "init"},
        {"no origin header", {"POST", "/__tarn_ipc/init", std::nullopt, true, page}, 0, "init"},
        {"encoded name", {"POST", "/__tarn_ipc/shell%3Aopen_dialog", std::nullopt, true, page}, 0, "shell:open_dialog"},
        {"query ignored", {"POST", "/__tarn_ipc/init?x=1", std::nullopt, true, page}, 0, "init"},
        {"GET", {"GET", "/__tarn_ipc/init", "tarn://localhost", true, page}, 405, ""},
        {"second web view", {"POST", "/__tarn_ipc/init", "tarn://localhost", false, page}, 403, ""},
        {"foreign origin", {"POST", "/__tarn_ipc/init", "https://evil.example", true, page}, 403, ""},
        {"null origin", {"POST", "/__tarn_ipc/init", "null", true, page}, 403, ""},
        {"view shows another page", {"POST", "/__tarn_ipc/init", std::nullopt, true, "about:blank"}, 403, ""},
        {"no name", {"POST", "/__tarn_ipc/", std::nullopt, true, page}, 400, ""},
        {"bare prefix", {"POST", "/__tarn_ipc", std::nullopt, true, page}, 400, ""},
    };
    for (const Case& c : cases) {
        const auto admitted = admit_command(c.request);
        if (c.status == 0) {
            // Checked with ASSERT first, because std::get on the wrong alternative throws.
            ASSERT_TRUE(std::holds_alternative<Admitted>(admitted)) << c.name;
            EXPECT_EQ(std::get<Admitted>(admitted).name, c.command) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<HttpAnswer>(admitted)) << c.name;
            const HttpAnswer& answer = std::get<HttpAnswer>(admitted);
            EXPECT_EQ(answer.status, c.status) << c.name;
            EXPECT_EQ(answer.content_type, "application/json") << c.name;
            // The body is one JSON string: the text the page's call rejects with.
            EXPECT_TRUE(nlohmann::json::parse(text_of(answer.body)).is_string()) << c.name;
        }
    }
    // The reserved space is recognised before any asset lookup.
    EXPECT_TRUE(is_command_path("/__tarn_ipc/init"));
    // The bare prefix belongs to the commands as well, so it can get the 400 above and not the
    // index page as an unknown asset path. The prefix has to end at a slash or at the end of the
    // path, hence the refusal of "/__tarn_ipcx".
    EXPECT_TRUE(is_command_path("/__tarn_ipc"));
    EXPECT_FALSE(is_command_path("/__tarn_ipcx"));
    EXPECT_FALSE(is_command_path("/index.html"));
}

TEST(AnswerFor, JsonBytesAndRejections) {
    // The ordered type keeps "b" before "a" as inserted; the plain nlohmann type would sort the
    // keys and change the text expected below.
    const HttpAnswer json = answer_for(json_reply(nlohmann::ordered_json{{"b", 1}, {"a", nullptr}}));
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(json.content_type, "application/json");
    EXPECT_EQ(text_of(json.body), R"({"b":1,"a":null})");

    // Includes 0 and 255 to show that raw replies pass unchanged, with no text conversion and no
    // stop at a zero byte.
    const std::vector<std::uint8_t> raw = {0, 1, 2, 255};
    const HttpAnswer bytes = answer_for(Reply(raw));
    EXPECT_EQ(bytes.status, 200);
    EXPECT_EQ(bytes.content_type, "application/octet-stream");
    EXPECT_EQ(bytes.body, raw);

    // A rejection travels as status 400 with its text as one JSON string, the same form the
    // refusals of admit_command use.
    const HttpAnswer rejected = answer_for(Reply(Rejection{"不認得的指令「x」"}));
    EXPECT_EQ(rejected.status, 400);
    EXPECT_EQ(nlohmann::json::parse(text_of(rejected.body)).get<std::string>(), "不認得的指令「x」");

    // A value the writer cannot write rejects the call with its message.
    const HttpAnswer unwritable = answer_for(json_reply(nlohmann::ordered_json(std::string("\xff"))));
    // The lone byte 0xFF is not valid UTF-8. The failure has to come back as an ordinary
    // rejection, not as an exception out of json_reply or answer_for.
    EXPECT_EQ(unwritable.status, 400);
    EXPECT_NE(nlohmann::json::parse(text_of(unwritable.body)).get<std::string>().find("UTF-8"), std::string::npos);
}

TEST(ShellCommands, ArgumentsAreReadOrRejected) {
    Result<OpenDialogRequest> open = read_open_dialog(
        R"({"title":"選擇 NC 程式","multiple":true,"filters":[{"name":"NC","extensions":["nc","NC","tap"]}]})");
    ASSERT_TRUE(open.ok());
    EXPECT_EQ(open->title, "選擇 NC 程式");
    EXPECT_TRUE(open->multiple);
    ASSERT_EQ(open->filters.size(), 1u);
    // Both "nc" and "NC" must survive in the given order: extensions are neither folded to one
    // case nor merged.
    EXPECT_EQ(open->filters[0], (FileFilter{"NC", {"nc", "NC", "tap"}}));

    // No title here: a save dialog is accepted without one.
    Result<SaveDialogRequest> save =
        read_save_dialog(R"({"defaultPath":"report.xlsx","filters":[{"name":"Excel","extensions":["xlsx"]}]})");
    ASSERT_TRUE(save.ok());
    EXPECT_EQ(save->default_path, "report.xlsx");
    EXPECT_EQ(save->filters.at(0).name, "Excel");

    Result<ListenRequest> listen = read_listen(R"({"event":"drag-drop","handler":7})");
    ASSERT_TRUE(listen.ok());
    // The event name from the page is turned into an enum value, so a name outside the known set
    // fails in the reader, as "click" does below.
    EXPECT_EQ(listen->event, DropEvent::Drop);
    EXPECT_EQ(listen->handler, 7u);

    struct Bad {
        std::string body;
        std::string message;
        int kind;  // 0 open, 1 save, 2 listen, 3 unlisten
    };
    // The messages are beginnings only; those ending in a colon are followed by a detail that is
    // not compared. An absent argument and a wrong one have different wordings, as the two handler
    // cases show. In filters, the extensions "*" and "n c" are refused, and so is a filter without
    // a name. A handler must not be negative.
    const Bad bad[] = {
        {"", "指令 shell:open_dialog 的參數不是 JSON 物件：", 0},
        {"[1]", "指令 shell:open_dialog 的參數不是 JSON 物件：", 0},
        {"{", "指令 shell:save_dialog 的參數不是 JSON 物件：", 1},
        {R"({"title":3})", "指令 shell:open_dialog 的參數 title 不對：", 0},
        {R"({"filters":[{"name":"x","extensions":["*"]}]})", "指令 shell:open_dialog 的參數 filters 不對：", 0},
        {R"({"filters":[{"name":"x","extensions":["n c"]}]})", "指令 shell:save_dialog 的參數 filters 不對：", 1},
        {R"({"filters":[{"extensions":["nc"]}]})", "指令 shell:open_dialog 的參數 filters 不對：", 0},
        {R"({"event":"drag-drop"})", "指令 shell:listen 少了參數 handler", 2},
        {R"({"event":"click","handler":1})", "指令 shell:listen 的參數 event 不對：", 2},
        {R"({"event":"drag-drop","handler":-1})", "指令 shell:listen 的參數 handler 不對：", 2},
        {R"({"event":"drag-drop"})", "指令 shell:unlisten 少了參數 id", 3},
    };
    for (const Bad& b : bad) {
        std::string error;
        switch (b.kind) {
            // An accepted body leaves the error empty. The prefix check after the switch then
            // fails, so input that should have been refused is reported.
            case 0: error = read_open_dialog(b.body).ok() ? "" : read_open_dialog(b.body).error().text; break;
            case 1: error = read_save_dialog(b.body).ok() ? "" : read_save_dialog(b.body).error().text; break;
            case 2: error = read_listen(b.body).ok() ? "" : read_listen(b.body).error().text; break;
            default: error = read_unlisten(b.body).ok() ? "" : read_unlisten(b.body).error().text; break;
        }
        EXPECT_TRUE(error.starts_with(b.message)) << b.body << " -> " << error;
    }
    EXPECT_TRUE(is_shell_command("shell:listen"));
    // Carries the shell prefix but is no known command, so the prefix alone is not enough.
    EXPECT_FALSE(is_shell_command("shell:message"));
    EXPECT_FALSE(is_shell_command("init"));
}

TEST(FilePathsFromUriList, FileUrisOnly) {
    struct Case {
        std::string name;
        std::string list;
        std::vector<std::string> paths;
    };
    // Lines may end in CRLF or LF, and the last may have no ending. Lines starting with "#" are
    // comments in this format. The scheme is matched without regard to case, and the host must be
    // empty or localhost, since another host names a file elsewhere. A bad line is left out
    // without failing the list: "file and http" still yields /tmp/a.nc. An escaped NUL is refused
    // because a file path cannot contain one.
    const Case cases[] = {
        {"one file", "file:///home/a/part.nc\r\n", {"/home/a/part.nc"}},
        {"file and http", "file:///tmp/a.nc\r\nhttp://example.com/b.nc\r\n", {"/tmp/a.nc"}},
        {"escaped", "file:///tmp/%E4%B8%AD%20x.nc", {"/tmp/\xE4\xB8\xAD x.nc"}},
        {"localhost host", "FILE://localhost/tmp/a.nc\n", {"/tmp/a.nc"}},
        {"other host", "file://server/share/a.nc\n", {}},
        {"comment and blank lines", "# dropped\r\n\r\nfile:///a\r\n", {"/a"}},
        {"nothing", "", {}},
        {"http only", "https://example.com/x\n", {}},
        {"not UTF-8", "file:///tmp/%FF.nc\n", {}},
        {"a NUL", "file:///tmp/a%00b\n", {}},
        {"no path", "file://\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(file_paths_from_uri_list(c.list), c.paths) << c.name;
    EXPECT_EQ(drop_payload({"/tmp/a.nc", "/x"}), R"({"paths":["/tmp/a.nc","/x"]})");
    // An empty drop still has the paths key with an empty array, so the receiver need not handle a
    // missing key.
    EXPECT_EQ(drop_payload({}), R"({"paths":[]})");
}

TEST(AppContext, IdentityWindowAndStoreChecks) {
    Result<AppContext> context = make_app_context(embedded_assets());
    ASSERT_TRUE(context.ok());
    EXPECT_EQ(context->identity.identifier, "com.tarnwick.desktop");
    EXPECT_EQ(context->identity.product_name, "Tarnwick");
    EXPECT_EQ(context->window.title, "Tarnwick");
    EXPECT_EQ(context->window.label, "main");
    // The same address that the admission test uses as the page shown. If the two drift apart, the
    // commands of the start page could be refused.
    EXPECT_EQ(context->window.start_page, "tarn://localhost/index.html");
    EXPECT_EQ(context->window.width, 1440);
    EXPECT_EQ(context->window.height, 900);
    EXPECT_EQ(context->window.min_width, 960);
    EXPECT_EQ(context->window.min_height, 600);
    EXPECT_EQ(context->icon.size(), 1024u);

    // The fixture store has no icon: no context.
    EXPECT_FALSE(make_app_context(fixture_assets()).ok());
    // A store with no entries, data or icon must also end in an error result and not in a context.
    AssetStore empty;
    EXPECT_FALSE(make_app_context(empty).ok());
}

TEST(ContextThread, BuildsOnAnEightMebibyteStack) {
    // Written through the reference on the other thread and read here afterwards. That works
    // because the call returns the finished result, so the builder has already run.
    std::size_t stack = 0;
    auto built = build_on_context_thread([&]() -> Result<AppContext> {
        pthread_attr_t attr;
        // A GNU extension that fills attr with the running thread's real attributes; attr has to
        // be destroyed afterwards because the call may allocate memory for it.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        return make_app_context(embedded_assets());
    });
    ASSERT_TRUE(std::holds_alternative<Result<AppContext>>(built));
    EXPECT_TRUE(std::get<Result<AppContext>>(built).ok());
    // 8 * 1024 * 1024 = 8388608 bytes. A lower bound, so a larger stack passes as well.
    EXPECT_GE(stack, 8u * 1024 * 1024);

    // The return type is written out so that the error converts to a Result. An error from the
    // builder must arrive inside the Result alternative with its text unchanged, just like a
    // success.
    auto failed = build_on_context_thread([]() -> Result<AppContext> { return tarn::make_error("broken"); });
    ASSERT_TRUE(std::holds_alternative<Result<AppContext>>(failed));
    EXPECT_EQ(std::get<Result<AppContext>>(failed).error().text, "broken");
}

}  // namespace
