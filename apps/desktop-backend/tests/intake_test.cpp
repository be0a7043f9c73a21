// Program intake: reading and joining program files, `inspect` and `scan`,
// and the paths the user granted in this window.

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../src/inspected_file.hpp"
#include "../src/json_writer.hpp"
#include "handler_support.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/desktop/intake.hpp"
#include "tarn/host/file_identity.hpp"
#include "tarn/dialect/dialect.hpp"

namespace tarn::desktop {
namespace {

using testing::answer;
using testing::call;
using testing::describe;
using testing::rejection;
using testing::TempDir;
using testing::json_list;

std::string paths_args(const std::vector<std::string>& paths) { return "{\"paths\":" + json_list(paths) + "}"; }

std::string scan_args(const std::vector<std::string>& paths, const std::vector<std::string>& texts) {
    return "{\"paths\":" + json_list(paths) + ",\"texts\":" + json_list(texts) + "}";
}

// ---- Reading and joining ------------------------------------------------------

TEST(IntakeTest, FileNamesAfterTheLastBackslashOrSlash) {
    EXPECT_EQ(file_name_of("C:\\a\\b.nc"), "b.nc");
    EXPECT_EQ(file_name_of("/x/y.nc"), "y.nc");
    EXPECT_EQ(file_name_of("z.nc"), "z.nc");
    EXPECT_EQ(file_name_of("dir/"), "");
    EXPECT_EQ(file_name_of("a/b\\c"), "c");
    EXPECT_EQ(file_name_of(""), "");
}

TEST(IntakeTest, RequestSetNamesAndReadsEveryItem) {
    const TempDir dir;
    const std::string a = dir.write("a.nc", "O1\r\nG0 X1");
    const std::string b = dir.write("b.nc", "M30\n");
    const std::vector<std::string> none;
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> paths;
        std::vector<std::string> texts;
        std::vector<std::string> want_names;
        std::string want_joined;
    };
    const Case cases[] = {
        {{"x.nc"}, {}, {"G0 X1", "M30\n"}, {"x.nc", ""}, "G0 X1\nM30\n"},
        {{}, {a, b}, {}, {"a.nc", "b.nc"}, "O1\r\nG0 X1\nM30\n"},
        {{"first"}, {a, b}, {}, {"first", "b.nc"}, "O1\r\nG0 X1\nM30\n"},
        // Texts win; no file is read, but the paths still name them.
        {{}, {"/missing/1.nc", "/missing/2.nc"}, {"T1"}, {"1.nc"}, "T1\n"},
    };
    for (const Case& c : cases) {
        Result<ProgramSet, Rejection> set = request_program_set(ControllerFamily::Fanuc, c.names, c.paths, c.texts);
        ASSERT_TRUE(set.ok()) << set.error().message;
        std::vector<std::string> names;
        for (const ProgramSetFile& f : set->files()) names.push_back(f.name);
        EXPECT_EQ(names, c.want_names);
        EXPECT_EQ(set->joined_text(), c.want_joined);
    }
    Result<ProgramSet, Rejection> empty = request_program_set(ControllerFamily::Fanuc, none, none, none);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message, "沒有可分析的檔案");

    // The first failure ends the set and names its path as sent.
    const std::string missing = dir.path() + "/nope.nc";
    Result<ProgramSet, Rejection> failed = request_program_set(ControllerFamily::Fanuc, none,
                                                    std::vector<std::string>{a, missing, "/also/missing"}, none);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "讀不到 " + missing + "：No such file or directory");

    // program_text_at: texts first, then paths, then nothing.
    EXPECT_EQ(program_text_at(std::vector<std::string>{a, b}, std::vector<std::string>{"t"}, 0).value(), "t");
    EXPECT_EQ(program_text_at(std::vector<std::string>{a, b}, std::vector<std::string>{"t"}, 1).value(), "M30\n");
    EXPECT_EQ(program_text_at(none, none, 0).error().message, "沒有可分析的檔案");
}

TEST(IntakeTest, DecodingAgreesWithTheLossyDecoderOnEveryInput) {
    const std::string_view table[] = {
        "", "G0 X1\n", "\xEF\xBB\xBFM30", "\xC2\xA0", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\xA0\x80",
        "\xED\x9F\xBF", "\xED\xA0\x80", "\xEF\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\x80", "\xE2\x82\x41", "\xE2\x82", "abcdefg\xE4\xB8\xAD",
        "abcdefgh\xE4\xB8", "\xF0\x9F\x98\x80 ok",
    };
    for (const std::string_view bytes : table) {
        EXPECT_EQ(decode_program_bytes(std::string(bytes)), decode_utf8_lossy(bytes)) << ::testing::PrintToString(bytes);
    }
    // Random bytes, mostly ASCII with runs of lead and continuation bytes.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    const unsigned char pool[] = {'G', '0', '\n', 0x80, 0xBF, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xA0, 0x9F, 0x90};
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(next() % 24, ' ');
        for (char& c : bytes) c = static_cast<char>(pool[next() % std::size(pool)]);
        ASSERT_EQ(decode_program_bytes(bytes), decode_utf8_lossy(bytes)) << ::testing::PrintToString(bytes);
    }
}

TEST(IntakeTest, FilesAreDecodedLossilyNeverRefused) {
    const TempDir dir;
    // Big5 and Shift-JIS bytes of "中文" / "日本", a cut-off sequence, a BOM.
    const std::string bytes = "\xEF\xBB\xBF(\xA4\xA4\xA4\xE5)(\x93\xFA\x96\x7B)G0\xE2\x82\n";
    Result<ProgramFile, Rejection> file = read_program_file(dir.write("legacy.nc", bytes));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->bytes, bytes.size());
    EXPECT_EQ(file->text.rfind("\xEF\xBB\xBF(\xEF\xBF\xBD", 0), 0u);
    EXPECT_NE(file->text.find("G0\xEF\xBF\xBD\n"), std::string::npos);
    EXPECT_EQ(file->text.find('\xA4'), std::string::npos);

    Result<ProgramFile, Rejection> folder = read_program_file(dir.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().message, "讀不到 " + dir.path() + "：Is a directory");

    // A device, named directly or through a link, is refused at once by name.
    const std::string to_zero = dir.path() + "/zero.nc";
    ASSERT_EQ(::symlink("/dev/zero", to_zero.c_str()), 0);
    for (const std::string& device : {to_zero, std::string("/dev/null")}) {
        Result<ProgramFile, Rejection> refused = read_program_file(device);
        ASSERT_FALSE(refused.ok()) << device;
        EXPECT_EQ(refused.error().message,
                  "讀不到 " + device + "：這不是一般檔案（是裝置、具名管道或通訊端）—— 不讀（讀它可能永遠讀不完）");
    }
}

// ---- inspect ------------------------------------------------------------------

TEST(InspectTest, DescribesEachFileWithItsKeysInOrder) {
    const TempDir dir;
    AppState state;
    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::uint32_t lines;
        bool program_end;
        std::string_view calls = "";
    };
    const Case cases[] = {
        {"three.nc", "G0 X1\nG1 X2\nM30\n", 3, true},
        {"open.nc", "G0 X1\nG1 X2\nM30", 3, true},
        {"empty.nc", "", 1, false},  // an empty file takes one line, as in every file map
        {"feed.nc", "\n", 1, false},
        {"sub.nc", "O1000\nG0 X1\nM99\n", 3, false},
        {"calls.nc", "M98 P1000\nG65 P0020 A1.\nM30\n", 3, true, "1000\n20"},
        {"C:\\a\\b.nc", "(M30 in a comment)\r\nG0\r\n", 2, false},
        // Lone carriage returns end lines, as in the run; the text comes back as read.
        {"cr.nc", "(SETUP\rM98 P1000\rG65 P0020 A1.\rM30\r", 4, true, "1000\n20"},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        paths.push_back(dir.write(c.name, c.bytes));
        state.grant_read(paths.back());
    }
    const nlohmann::ordered_json files = answer(call(state, "inspect", paths_args(paths)));
    ASSERT_EQ(files.size(), std::size(cases));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Case& c = cases[i];
        const nlohmann::ordered_json& f = files[i];
        std::vector<std::string> keys;
        for (const auto& [key, value] : f.items()) keys.push_back(key);
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"path", "name", "bytes", "lines", "hasProgramEnd", "calls", "held", "text"}));
        EXPECT_EQ(f["path"], paths[i]);
        EXPECT_EQ(f["bytes"], c.bytes.size()) << c.name;
        EXPECT_EQ(f["lines"], c.lines) << c.name;
        EXPECT_EQ(f["hasProgramEnd"], c.program_end) << c.name;
        EXPECT_EQ(f["text"], std::string(c.bytes)) << c.name;
        EXPECT_EQ(f["calls"], c.calls) << c.name;
        EXPECT_EQ(f["held"], c.name == "sub.nc" ? "1000" : "") << c.name;
    }
    EXPECT_EQ(files[0]["name"], "three.nc");
    EXPECT_EQ(files[6]["name"], "b.nc");  // a legal file name on Linux, named as on the page

    EXPECT_EQ(answer(call(state, "inspect", R"({"paths":[]})")), nlohmann::ordered_json::array());
}

// A file dropped or picked twice, under the same path, another spelling or
// a link, is read once: `inspect` marks each later path with the place of
// the first, and a run over the paths times the file once, as over the
// first path alone.
TEST(IntakeTest, AFileNamedAgainIsReadOnce) {
    const TempDir dir;
    AppState state;
    const std::string main = dir.write("main.nc", "G90 G21\nT1 M6\nG1 X50 F100\nM98 P1000\nM30\n");
    const std::string sub = dir.write("O1000.nc", "O1000\nG1 Y50 F100\nM99\n");
    const std::string other = dir.write("other.nc", "G1 X10 F100\nM30\n");  // same text elsewhere is another file
    dir.write("copy.nc", "G1 X10 F100\nM30\n");
    const std::string copy = dir.path() + "/copy.nc";
    const std::string dotted = dir.path() + "/./main.nc";
    const std::string linked = dir.path() + "/link.nc";
    ASSERT_EQ(::symlink(sub.c_str(), linked.c_str()), 0);
    for (const std::string& p : {main, sub, other, copy, dotted, linked}) state.grant_read(p);

    const std::vector<std::string> paths = {main, sub, main, dotted, linked, other, copy};
    const std::vector<std::optional<std::size_t>> expected = {std::nullopt, std::nullopt, 0, 0, 1, std::nullopt,
                                                              std::nullopt};
    EXPECT_EQ(host::repeated_paths(paths), expected);
    // A link named before its file: the file is read by its own name, which
    // calls reach it by, and the link marked as the same file.
    const std::vector<std::string> link_first = {linked, main, sub};
    const std::vector<std::optional<std::size_t>> by_name = {2, std::nullopt, std::nullopt};
    EXPECT_EQ(host::repeated_paths(link_first), by_name);
    const nlohmann::ordered_json entries = answer(call(state, "inspect", paths_args(link_first)));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["sameAs"], 2);
    EXPECT_EQ(entries[0]["name"], "link.nc");
    EXPECT_EQ(entries[0]["text"], entries[2]["text"]);
    EXPECT_FALSE(entries[2].contains("sameAs"));
    const nlohmann::ordered_json files = answer(call(state, "inspect", paths_args(paths)));
    ASSERT_EQ(files.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(files[i]["path"], paths[i]);
        EXPECT_EQ(files[i]["name"], std::string(file_name_of(paths[i])));
        EXPECT_EQ(files[i].contains("sameAs"), expected[i].has_value());
        if (!expected[i]) continue;
        const nlohmann::ordered_json& first = files[*expected[i]];
        EXPECT_EQ(files[i]["sameAs"], *expected[i]);
        for (const char* key : {"bytes", "lines", "hasProgramEnd", "calls", "held", "text"}) {
            EXPECT_EQ(files[i][key], first[key]) << key;
        }
    }
    // The run reads each file once, whatever the spelling and wherever the
    // repeats stand (the main program first, as the page sends it).
    const auto total_of = [&](const std::vector<std::string>& given) {
        const std::string args = "{\"paths\":" + json_list(given) + ",\"texts\":[]}";
        return testing::estimate_reply(call(state, "estimate", args)).header["summary"].get<std::string>();
    };
    const auto once = total_of({main, sub});
    for (const std::vector<std::string>& given :
         std::vector<std::vector<std::string>>{{main, sub, main}, {main, dotted, sub, linked}, {main, linked, sub}}) {
        EXPECT_EQ(total_of(given), once);
    }
}

TEST(InspectTest, OneFileWrittenAsThePageReadsIt) {
    const SyntaxOptions syntax = dialect_options(ControllerFamily::Fanuc).syntax;
    const Result<JsonText> entry = write_json(inspected_file("C:\\d/a.nc", ProgramFile{12, "M98 P12\nM30\n"}, syntax));
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(entry->text, R"({"path":"C:\\d/a.nc","name":"a.nc","bytes":12,"lines":2,"hasProgramEnd":true,)"
                           R"("calls":"12","held":"","text":"M98 P12\nM30\n"})");
    // A path that is not UTF-8 cannot be written: the writer's message.
    const Result<JsonText> bad = write_json(inspected_file("/d/\xff.nc", ProgramFile{4, "M30\n"}, syntax));
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().text.find("UTF-8"), std::string::npos) << bad.error().text;
}

TEST(InspectTest, ProgramEndFollowsTheSessionFamily) {
    const TempDir dir;
    AppState state;
    const std::string path = dir.write("conv.h", "BEGIN PGM X MM\nL X+10 R0 FMAX\nEND PGM X MM\n");
    state.grant_read(path);
    EXPECT_EQ(answer(call(state, "inspect", paths_args({path})))[0]["hasProgramEnd"], false);
    EXPECT_EQ(answer(call(state, "set_controller", R"({"key":"heidenhain"})")), "heidenhain");
    EXPECT_EQ(answer(call(state, "inspect", paths_args({path})))[0]["hasProgramEnd"], true);
}

TEST(InspectTest, TextIsLeftOutAboveSixteenMebibytes) {
    const TempDir dir;
    AppState state;
    std::string bytes(kInspectTextLimit, 'G');
    bytes[100] = '\n';
    bytes.replace(bytes.size() - 4, 4, "M30\n");
    const std::string exact = dir.write("exact.nc", bytes);
    bytes.push_back('X');
    const std::string over = dir.write("over.nc", bytes);
    state.grant_read(exact);
    state.grant_read(over);
    const Reply reply = call(state, "inspect", paths_args({exact, over}));
    const auto* json = std::get_if<JsonText>(&reply);
    ASSERT_NE(json, nullptr);
    // The whole text of the file at the limit, as the JSON library writes
    // it, is checked where it stands; the rest of the answer is read as any
    // other (a JSON parser in the test would spend seconds on those 16 MiB).
    const std::string_view exact_bytes(bytes.data(), kInspectTextLimit);
    std::string written = "\"text\":\"";
    written.reserve(exact_bytes.size() + 16);
    std::size_t at = 0;
    for (std::size_t end; (end = exact_bytes.find('\n', at)) != std::string_view::npos; at = end + 1) {
        written.append(exact_bytes.substr(at, end - at));
        written += "\\n";
    }
    written.append(exact_bytes.substr(at));
    written += '"';
    const std::size_t text_at = json->text.find(written);
    ASSERT_NE(text_at, std::string::npos);
    EXPECT_EQ(json->text.find(written, text_at + 1), std::string::npos);
    std::string rest = json->text;
    rest.replace(text_at, written.size(), "\"text\":\"at the limit\"");
    const nlohmann::ordered_json files = answer(JsonText{rest});
    EXPECT_EQ(files[0]["text"], "at the limit");
    EXPECT_EQ(files[0]["bytes"], 16777216u);
    EXPECT_TRUE(files[0]["text"].is_string());
    EXPECT_EQ(files[1]["bytes"], 16777217u);
    EXPECT_TRUE(files[1]["text"].is_null());
    // Lines and the program end still come from the whole file.
    EXPECT_EQ(files[1]["lines"], 3u);
    EXPECT_EQ(files[1]["hasProgramEnd"], true);
}

TEST(InspectTest, FirstUnreadablePathRejectsTheWholeCall) {
    const TempDir dir;
    AppState state;
    const std::string good = dir.write("good.nc", "M30\n");
    const std::string missing = dir.path() + "/missing.nc";
    for (const std::string& p : {good, missing, dir.path()}) state.grant_read(p);
    const std::string before = describe(state);
    EXPECT_EQ(rejection(call(state, "inspect", paths_args({good, missing}))),
              "讀不到 " + missing + "：No such file or directory");
    EXPECT_EQ(describe(state), before);
}

// A folder among the paths (dropped on the window) is named, not read, and
// the files beside it are described as ever: also a folder named like a
// program, and an empty file next to one.
TEST(InspectTest, FoldersAreNamedAndTheFilesBesideThemDescribed) {
    const TempDir dir;
    AppState state;
    const std::string job1 = dir.path() + "/job1";
    const std::string like_program = dir.path() + "/job.nc";
    std::filesystem::create_directory(job1);
    std::filesystem::create_directory(like_program);
    const std::string empty = dir.write("empty.nc", "");
    const std::string program = dir.write("main.nc", "G0 X1\nM30\n");
    const std::vector<std::string> paths{job1, empty, like_program + "/", program};
    for (const std::string& p : paths) state.grant_read(p);
    const nlohmann::ordered_json files = answer(call(state, "inspect", paths_args(paths)));
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], nlohmann::ordered_json({{"path", job1}, {"name", "job1"}, {"folder", true}}));
    EXPECT_EQ(files[2], nlohmann::ordered_json({{"path", like_program + "/"}, {"name", "job.nc"}, {"folder", true}}));
    EXPECT_EQ(files[1]["bytes"], 0u);
    EXPECT_FALSE(files[1].contains("folder"));
    EXPECT_EQ(files[3]["hasProgramEnd"], true);
    // A folder alone is an answer too: the page says what to do with it.
    EXPECT_EQ(answer(call(state, "inspect", paths_args({job1})))[0]["folder"], true);
}

TEST(InspectTest, OnlyPathsTheUserChoseAreOpened) {
    const TempDir dir;
    AppState state;
    const std::string chosen = dir.write("chosen.nc", "M30\n");
    const std::string other = dir.write("other.nc", "M30\n");
    state.grant_read(chosen);
    EXPECT_EQ(rejection(call(state, "inspect", paths_args({chosen, other}))),
              "這個路徑不是經由選檔視窗或拖放取得的：" + other);
    // Checked before anything is opened: a missing path outside the set is
    // refused as not granted, not as unreadable.
    const std::string missing = dir.path() + "/missing.nc";
    EXPECT_EQ(rejection(call(state, "inspect", paths_args({missing}))),
              "這個路徑不是經由選檔視窗或拖放取得的：" + missing);
    // Another spelling of a chosen file is another path; a path granted for
    // writing is not granted for reading.
    EXPECT_EQ(rejection(call(state, "inspect", paths_args({dir.path() + "/./chosen.nc"}))),
              "這個路徑不是經由選檔視窗或拖放取得的：" + dir.path() + "/./chosen.nc");
    state.grant_write(other);
    EXPECT_EQ(rejection(call(state, "inspect", paths_args({other}))),
              "這個路徑不是經由選檔視窗或拖放取得的：" + other);
    EXPECT_EQ(answer(call(state, "inspect", paths_args({chosen}))).size(), 1u);
}

// ---- scan ---------------------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(ScanTest, RequirementsOfTheJoinedProgram) {
    AppState state;
    const std::string before = describe(state);
    const nlohmann::ordered_json text = answer(call(state, "scan", scan_args({}, {"G54 G90 G0 X0 Y0\nT5 M6\nM30\n"})));
    ASSERT_TRUE(text.is_string());
    const std::vector<std::string> lines = lines_of(text.get<std::string>());
    ASSERT_EQ(lines.size(), 12u);  // the twelve categories; a scan has no travel
    EXPECT_EQ(lines[0], "WCS\t54");
    EXPECT_EQ(lines[2], "TOOL\t5");
    EXPECT_EQ(describe(state), before);  // the Session is only read
}

TEST(ScanTest, UsesTheFileMapToFindSubprogramsInOtherFiles) {
    AppState state;
    const std::string main_program = "O0001\nG55 T5 M6\nM98 P1000\nM30\n";
    const std::string sub_program = "O1000\nT7 M6\nM99\n";
    ASSERT_TRUE(answer(call(state, "set_file_map", R"({"files":[["O0001.nc",1,4],["O1000.nc",5,3]]})")).is_null());
    const std::string text = answer(call(state, "scan", scan_args({}, {main_program, sub_program}))).get<std::string>();
    EXPECT_EQ(lines_of(text)[2], "TOOL\t5 7");
}

// Operations are read one by one and merged as their run merges them, in
// either order; without a mode the files are one program.
TEST(ScanTest, OperationsAreReadWhole) {
    AppState state;
    const std::string a = "G90 G54\nT1 M6\nG1 X10. F600\nM30\n";
    const std::string b = "G90 G55\nT2 M6\nG1 X0 F600\nM30\n";
    const auto with_mode = [](const std::string& args, std::string_view mode) {
        return args.substr(0, args.size() - 1) + ",\"mode\":\"" + std::string(mode) + "\"}";
    };
    for (const std::vector<std::string>& texts : {std::vector<std::string>{a, b}, std::vector<std::string>{b, a}}) {
        const std::string ops = answer(call(state, "scan", with_mode(scan_args({}, texts), "ops"))).get<std::string>();
        EXPECT_EQ(lines_of(ops)[0], "WCS\t54 55");
        EXPECT_EQ(lines_of(ops)[2], "TOOL\t1 2");
    }
    const std::string joined = answer(call(state, "scan", with_mode(scan_args({}, {b, a}), "main"))).get<std::string>();
    EXPECT_EQ(answer(call(state, "scan", scan_args({}, {b, a}))).get<std::string>(), joined);
}

TEST(ScanTest, PathsAreReadOnlyWhenGrantedAndTextsAreNeverRestricted) {
    const TempDir dir;
    AppState state;
    const std::string program = dir.write("p.nc", "G56\nM30");
    EXPECT_EQ(rejection(call(state, "scan", scan_args({program}, {}))),
              "這個路徑不是經由選檔視窗或拖放取得的：" + program);
    // With texts sent the paths are never opened, so they need no grant.
    EXPECT_EQ(lines_of(answer(call(state, "scan", scan_args({program}, {"G57"}))).get<std::string>())[0], "WCS\t54 57");
    state.grant_read(program);
    EXPECT_EQ(lines_of(answer(call(state, "scan", scan_args({program}, {}))).get<std::string>())[0], "WCS\t54 56");

    EXPECT_EQ(rejection(call(state, "scan", scan_args({}, {}))), "沒有可分析的檔案");
    const std::string missing = dir.path() + "/gone.nc";
    state.grant_read(missing);
    EXPECT_EQ(rejection(call(state, "scan", scan_args({program, missing}, {}))),
              "讀不到 " + missing + "：No such file or directory");
}

}  // namespace
}  // namespace tarn::desktop
