// Reading a command's argument object: the kinds, FileSpanArg in both forms,
// and repeated keys, which a parsed object would have silently dropped.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tarn/desktop/arguments.hpp"

namespace tarn::desktop {
namespace {

ArgumentObject parsed(std::string_view text) {
    Result<ArgumentObject> args = ArgumentObject::parse(text);
    EXPECT_TRUE(args.ok()) << text;
    return std::move(args).value();
}

struct SpanCase {
    std::string_view json;  // the list item
    bool ok;
    FileSpanArg want;
    std::string_view complaint;  // a part of the complaint when refused
};

TEST(FileSpanArgTest, ObjectAndArrayFormsAndTheirFaults) {
    const SpanCase cases[] = {
        {R"({"name":"a.nc","startLine":1,"lines":40})", true, {"a.nc", 1, 40}, ""},
        {R"(["b.nc",41,15])", true, {"b.nc", 41, 15}, ""},
        {R"({"lines":3,"startLine":2,"name":"c","extra":[1,{}]})", true, {"c", 2, 3}, ""},
        {R"({"name":"z","startLine":0,"lines":4294967295})", true, {"z", 0, 4294967295u}, ""},
        {R"({"name":"z","startLine":-0,"lines":0})", true, {"z", 0, 0}, ""},
        {R"({"name":"a","startLine":1,"lines":2,"name":"b"})", false, {}, "兩次"},
        {R"({"name":"a","startLine":1,"lines":2,"lines":2})", false, {}, "兩次"},
        {R"({"name":"a","startLine":1})", false, {}, "少了 lines"},
        {R"({"startLine":1,"lines":2})", false, {}, "少了 name"},
        {R"(["a",1])", false, {}, "卻有 2 個"},
        {R"(["a",1,2,3])", false, {}, "卻有 4 個"},
        {R"([])", false, {}, "卻有 0 個"},
        {R"(["a",1.5,2])", false, {}, "startLine"},
        {R"(["a",1.0,2])", false, {}, "startLine"},
        {R"(["a",1,1e2])", false, {}, "lines"},
        {R"(["a",-1,2])", false, {}, "-1"},
        {R"(["a",1,4294967296])", false, {}, "4294967296"},
        {R"(["a",1,18446744073709551616])", false, {}, "lines"},
        {R"(["a","1",2])", false, {}, "startLine 應為整數，卻是字串"},
        {R"([7,1,2])", false, {}, "name 應為字串，卻是數字"},
        {R"({"name":null,"startLine":1,"lines":2})", false, {}, "name 應為字串，卻是null"},
        {R"("a.nc")", false, {}, "應為物件或三個值的陣列，卻是字串"},
        {R"(null)", false, {}, "卻是null"},
    };
    for (const SpanCase& c : cases) {
        const std::string text = std::string(R"({"files":[)") + std::string(c.json) + "]}";
        const ArgumentObject args = parsed(text);
        Result<FileSpanArg> span = read_file_span(args.find("files")->at(0), args);
        ASSERT_EQ(span.ok(), c.ok) << c.json;
        if (c.ok) {
            EXPECT_EQ(span.value(), c.want) << c.json;
        } else {
            EXPECT_NE(span.error().text.find(c.complaint), std::string::npos) << c.json << " → " << span.error().text;
        }
    }
}

TEST(FileSpanArgTest, RepeatedKeyIsSeenOnlyInTheObjectThatRepeatsIt) {
    // The second item repeats a key; the first and third do not, even though
    // they share the same key names and the outer object is clean.
    const ArgumentObject args = parsed(R"({"files":[{"name":"a","startLine":1,"lines":2},
        {"name":"b","startLine":3,"startLine":3,"lines":4},{"name":"c","startLine":7,"lines":1}]})");
    const nlohmann::json& files = *args.find("files");
    EXPECT_TRUE(read_file_span(files[0], args).ok());
    EXPECT_FALSE(read_file_span(files[1], args).ok());
    EXPECT_TRUE(read_file_span(files[2], args).ok());

    ArgumentReader in("set_file_map", args);
    EXPECT_FALSE(in.file_spans("files").has_value());
    EXPECT_EQ(in.rejection(), "指令 set_file_map 的參數 files 不對：第 2 項：同一個鍵出現了兩次");
}

TEST(ArgumentObjectTest, RequestTextThatIsNoObjectIsRefused) {
    for (const std::string_view text : {"", "[]", "\"x\"", "{", "{\"a\":}", "null", "{} {}"}) {
        EXPECT_FALSE(ArgumentObject::parse(text).ok()) << text;
    }
    EXPECT_TRUE(ArgumentObject::parse(" {} ").ok());
}

TEST(ArgumentReaderTest, KindsAndTheFirstFailureWins) {
    const ArgumentObject args = parsed(R"({"t":"x","n":null,"num":-2.5,"i":3,"list":["a","b"],"mixed":["a",null],
        "bad":["a",5],"s":"str"})");
    ArgumentReader in("cmd", args);
    EXPECT_EQ(in.text("t"), "x");
    EXPECT_EQ(in.optional_text("n"), std::nullopt);
    EXPECT_EQ(in.optional_text("absent"), std::nullopt);
    EXPECT_EQ(in.optional_number("num"), -2.5);
    EXPECT_EQ(in.optional_number("i"), 3.0);
    EXPECT_EQ(in.optional_number("n"), std::nullopt);
    EXPECT_EQ(in.texts("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(in.optional_texts("n"), std::nullopt);
    EXPECT_EQ(in.optional_text_list("mixed"), (std::vector<std::optional<std::string>>{"a", std::nullopt}));
    ASSERT_TRUE(in.ok());

    EXPECT_EQ(in.texts("bad"), std::nullopt);
    EXPECT_FALSE(in.ok());
    EXPECT_EQ(in.rejection(), "指令 cmd 的參數 bad 不對：第 2 項應為字串，卻是數字");
    // Later readings answer nothing and keep the first complaint.
    EXPECT_EQ(in.text("t"), std::nullopt);
    EXPECT_EQ(in.text("absent"), std::nullopt);
    EXPECT_EQ(in.rejection(), "指令 cmd 的參數 bad 不對：第 2 項應為字串，卻是數字");

    ArgumentReader missing("cmd", args);
    EXPECT_EQ(missing.texts("paths"), std::nullopt);
    EXPECT_EQ(missing.rejection(), "指令 cmd 少了參數 paths");

    ArgumentReader number("estimate", args);
    EXPECT_EQ(number.optional_number("s"), std::nullopt);
    EXPECT_EQ(number.rejection(), "指令 estimate 的參數 s 不對：應為數字或 null，卻是字串");
}

}  // namespace
}  // namespace tarn::desktop
