/*
 * Checks how a Session keeps its settings and results: the installed machine with its controller
 * and text hash, the file map, the last run and the program label. The tests hand text or ready
 * values to a setter, then read the state back through the getters. Setters that parse text return
 * a result that is tested first, and rejected input must leave the earlier state in place.
 * Estimates can run with no machine installed, and a later run replaces what the former one left.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session_fixture.hpp"
#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/session/session.hpp"

namespace {

using tarn::ControllerFamily;
using tarn::RunOutputs;
using tarn::Session;
using tarn::testing::FixtureValues;
using tarn::testing::fixture_machine;

// An empty word leaves the controller key out of the text altogether, because the fixture writes
// that line only for a non-empty value.
std::string machine_with_controller(const std::string& word) {
    FixtureValues v;
    v.controller = word;
    return fixture_machine(v);
}

TEST(Session, Defaults) {
    const Session s;
    EXPECT_FALSE(s.last_analysis().has_value());
    EXPECT_FALSE(s.machine().has_value());
    EXPECT_TRUE(s.machine_hash().empty());
    EXPECT_TRUE(s.file_map().empty());
    EXPECT_EQ(s.report_options(), tarn::ReportOptions{});
    EXPECT_TRUE(s.operations().empty());
    EXPECT_FALSE(s.program_name().has_value());
    EXPECT_EQ(s.controller(), ControllerFamily::Fanuc);
    EXPECT_EQ(s.lang(), tarn::Lang::ZhHant);
    EXPECT_FALSE(s.report_inputs().has_value());
}

// Every road that installs a machine: the controller follows a controller
// word that names a family and stays otherwise; the hash is that of the text
// installed, empty for a machine that came without its text, and that of
// the default template's text once the machine is cleared.
TEST(Session, InstallsTakeOnlyKnownControllerWords) {
    enum class Road { Text, Parsed, Template, Cleared };
    struct Case {
        Road road;
        const char* word;
        ControllerFamily expected;
    };
    const Case cases[] = {
        {Road::Text, "heidenhain", ControllerFamily::Heidenhain},
        {Road::Text, "siemens-840dsl-mill", ControllerFamily::Siemens},
        {Road::Text, "fanuc", ControllerFamily::Fanuc},
        {Road::Text, "", ControllerFamily::Siemens},                // no controller word: kept
        {Road::Text, "fanuc-30i-mill", ControllerFamily::Siemens},  // not a known word: kept
        {Road::Parsed, "heidenhain", ControllerFamily::Heidenhain},
        {Road::Parsed, "fanuc", ControllerFamily::Fanuc},
        {Road::Parsed, "", ControllerFamily::Siemens},
        {Road::Parsed, "fanuc-30i-mill", ControllerFamily::Siemens},
        {Road::Template, "", ControllerFamily::Siemens},  // no built-in template names a controller
        {Road::Cleared, "", ControllerFamily::Siemens},
    };
    for (const Case& c : cases) {
        // The trace shows the road as its enum number, from 0 for Text to 3 for Cleared.
        SCOPED_TRACE(std::to_string(static_cast<int>(c.road)) + " " + c.word);
        Session s;
        ASSERT_TRUE(s.set_machine(machine_with_controller("heidenhain")).ok());  // an earlier machine and hash
        // Set after the install, which had switched the family to Heidenhain. A road that keeps
        // the controller must therefore end at Siemens, and a leftover from the earlier machine
        // would show.
        s.set_controller(ControllerFamily::Siemens);
        const std::string text = machine_with_controller(c.word);
        // Stays empty on the Parsed road, so the comparison below also proves that the hash of the
        // earlier machine was dropped.
        std::string hash;
        switch (c.road) {
            case Road::Text:
                ASSERT_TRUE(s.set_machine(text).ok());
                hash = tarn::format_machine_hash(tarn::machine_text_hash(text));
                break;
            case Road::Parsed: {
                tarn::ConfigResult<tarn::Machine> parsed = tarn::parse_machine(text);
                ASSERT_TRUE(parsed.ok());
                s.set_machine(std::move(parsed).value());
                break;
            }
            case Road::Template:
                ASSERT_TRUE(s.set_template("3axis").ok());
                EXPECT_TRUE(s.machine()->controller.empty());
                hash = tarn::format_machine_hash(tarn::machine_text_hash(tarn::find_template("3axis")->text));
                break;
            case Road::Cleared:
                s.clear_machine();
                hash = tarn::format_machine_hash(tarn::machine_text_hash(tarn::compose_template_text("3axis").value()));
                EXPECT_EQ(tarn::default_template_hash(), hash);
                break;
        }
        EXPECT_EQ(s.controller(), c.expected);
        EXPECT_EQ(s.machine_hash(), hash);
        // A cleared session has a hash but no machine: the hash then describes the template that
        // estimates fall back to.
        EXPECT_EQ(s.has_machine(), c.road != Road::Cleared);
        if (c.road == Road::Text || c.road == Road::Parsed) {
            EXPECT_EQ(s.machine()->id, "fixture");
        }
    }
}

TEST(Session, FailedSetMachineChangesNothing) {
    Session s;
    const std::string good = machine_with_controller("heidenhain");
    ASSERT_TRUE(s.set_machine(good).ok());
    const std::string hash = s.machine_hash();

    // A checked value names its key before the full-width colon; a syntax
    // error has no key and shows the detail alone.
    std::string bad_value = machine_with_controller("siemens");
    // The count 22 is the length of "program_overhead = 1.0", so the whole setting is swapped and
    // the rest of the text stays valid. If the fixture spelled this line differently, find would
    // give npos and replace would throw.
    bad_value.replace(bad_value.find("program_overhead = 1.0"), 22, "program_overhead = -1");
    const auto value_error = s.set_machine(bad_value);
    ASSERT_FALSE(value_error.ok());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the wording after the colon free.
    EXPECT_EQ(value_error.error().text.rfind("non_cutting.program_overhead：", 0), 0u) << value_error.error().text;

    const auto syntax_error = s.set_machine("schema = = 1\n");
    ASSERT_FALSE(syntax_error.ok());
    EXPECT_EQ(syntax_error.error().text.rfind("TOML 語法錯誤：", 0), 0u) << syntax_error.error().text;

    // The rejected text named siemens, so Heidenhain here shows that its controller word was not
    // applied before the value check failed.
    EXPECT_EQ(s.controller(), ControllerFamily::Heidenhain);
    EXPECT_EQ(s.machine_hash(), hash);
    ASSERT_TRUE(s.machine().has_value());
    EXPECT_EQ(s.machine()->non_cutting.program_overhead, 1.0);
}

TEST(Session, MachineTextHash) {
    // Fixed values pin the hash itself: a change to the algorithm fails here even if it stays
    // consistent within one build.
    EXPECT_EQ(tarn::format_machine_hash(tarn::machine_text_hash("")), "cbf29ce484222325");
    EXPECT_EQ(tarn::format_machine_hash(tarn::machine_text_hash("abc")), "1922bb190541574b");
    // CR LF, LF and a lone CR count as the same line end, so a machine file saved with other line
    // endings keeps its hash.
    for (const char* text : {"a\r\nb", "a\nb", "a\rb"}) {
        EXPECT_EQ(tarn::format_machine_hash(tarn::machine_text_hash(text)), "0313ab190415e670") << text;
    }
    // Only an LF right after a CR is skipped.
    EXPECT_EQ(tarn::machine_text_hash("a\r\n\nb"), tarn::machine_text_hash("a\n\nb"));
    // The second CR is a line end of its own, so two CRs hash like two LFs.
    EXPECT_EQ(tarn::machine_text_hash("a\r\rb"), tarn::machine_text_hash("a\n\nb"));
    // Padded with leading zeros to 16 lowercase hex digits.
    EXPECT_EQ(tarn::format_machine_hash(0x1f), "000000000000001f");
}

TEST(Session, FileMapIsAllOrNothing) {
    Session s;
    ASSERT_TRUE(s.set_file_map("a.nc\t1\t10\nb.nc\t11\t5\n").ok());
    ASSERT_EQ(s.file_map().size(), 2u);
    // The first row is valid and the second is not. Finding b.nc still at index 1 afterwards shows
    // that c.nc was not taken over on its own.
    const auto bad = s.set_file_map("c.nc\t1\t3\nd.nc\tx\t4\n");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text, "檔案對照表的行號不是數字：d.nc\tx\t4");
    ASSERT_EQ(s.file_map().size(), 2u);
    EXPECT_EQ(s.file_map()[1].name, "b.nc");
    ASSERT_TRUE(s.set_file_map("").ok());
    EXPECT_TRUE(s.file_map().empty());
}

// Entries handed over in the process and the text form give one map: a TAB,
// CR or LF in a name is a space either way.
TEST(Session, FileMapEntriesAndTextGiveOneMap) {
    // The replacement goes character by character: CR LF in a name becomes two spaces, and spaces
    // at either end are kept, not trimmed. An empty name is allowed too.
    const tarn::FileMap entries = {{"a\tb.nc", 1, 10}, {"c\r\nd.nc", 11, 5}, {" e.nc\r", 16, 1}, {"", 17, 2}};
    Session by_entries;
    by_entries.set_file_map(entries);
    Session by_text;
    ASSERT_TRUE(by_text.set_file_map("a b.nc\t1\t10\nc  d.nc\t11\t5\n e.nc \t16\t1\n\t17\t2\n").ok());
    EXPECT_EQ(by_entries.file_map(), by_text.file_map());
    ASSERT_EQ(by_entries.file_map().size(), 4u);
    EXPECT_EQ(by_entries.file_map()[0], (tarn::FileMapEntry{"a b.nc", 1, 10}));

    // Entries replace the map whole, as a text does.
    by_entries.set_file_map(tarn::FileMap{});
    EXPECT_TRUE(by_entries.file_map().empty());
}

TEST(Session, EstimateReplacesTheLastRun) {
    Session s;
    const std::vector<std::string_view> operations = {"M30\n", "M30\n"};
    s.analyze_ops(operations, std::nullopt, {});
    ASSERT_EQ(s.operations().size(), 2u);
    // The estimate must drop the two operations left by analyze_ops, or the session would describe
    // two runs at once.
    s.estimate("G90 G21\nG0 X10.\nM30\n", 12.5, {});
    EXPECT_TRUE(s.operations().empty());
    ASSERT_TRUE(s.last_analysis().has_value());
    // No machine installed: the template "3axis", whose hash is not stored.
    EXPECT_TRUE(s.machine_hash().empty());
    EXPECT_GT(s.last_analysis()->rapid_seconds, 0.0);
    EXPECT_EQ(s.last_analysis()->cam_seconds, 12.5);
    EXPECT_EQ(s.last_analysis()->calibration_label, "T0 控制器族預設");
    ASSERT_TRUE(s.report_inputs().has_value());
    EXPECT_EQ(s.report_inputs()->program_label, "（瀏覽器內計算，檔案未上傳）");

    // An empty program still yields an analysis, with no rapid time. The 12.5 seconds given to the
    // former run must not carry over.
    s.estimate("", std::nullopt, {});
    EXPECT_EQ(s.last_analysis()->rapid_seconds, 0.0);
    EXPECT_FALSE(s.last_analysis()->cam_seconds.has_value());
}

TEST(Session, ProgramLabel) {
    struct Case {
        tarn::Lang lang;
        const char* program_name;  // null: none set
        const char* file_map;
        bool several;
        const char* expected;
    };
    // The cases fix an order of precedence. With several operations the label is a count taken
    // from the file map, 4 rows giving "4 operations" even though a name is set, and an empty map
    // counts as 1. Otherwise a set program name wins, then the first file of the map, and last the
    // notice in the session's language.
    const Case cases[] = {
        {tarn::Lang::En, nullptr, "", false, "(computed in the browser — the file was not uploaded)"},
        {tarn::Lang::Ja, nullptr, "", false, "（ブラウザ内で計算 —— ファイルは送信されていません）"},
        {tarn::Lang::En, nullptr, "first.nc\t1\t2\nsecond.nc\t3\t2\n", false, "first.nc"},
        {tarn::Lang::En, "named", "first.nc\t1\t2\n", false, "named"},
        {tarn::Lang::En, "named", "a\t1\t1\nb\t2\t1\nc\t3\t1\nd\t4\t1\n", true, "4 operations"},
        {tarn::Lang::ZhHant, nullptr, "", true, "1 道工序"},
        {tarn::Lang::Ja, nullptr, "a\t1\t1\nb\t2\t1\n", true, "2 工程"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Session s;
        s.set_lang(c.lang);
        // Guarded because building a std::string from a null pointer is undefined.
        if (c.program_name) s.set_program_name(std::string(c.program_name));
        ASSERT_TRUE(s.set_file_map(c.file_map).ok());
        tarn::ReportInputs inputs;
        // The label comes back through the inputs pointer, so the struct must outlive the call;
        // the analysis is the return value.
        const tarn::Analysis a = s.analyze("M30\n", {.several_operations = c.several, .inputs = &inputs});
        EXPECT_EQ(inputs.program_label, c.expected);
        EXPECT_EQ(inputs.files, s.file_map());
        EXPECT_EQ(a.several_operations, c.several);
    }
}

}  // namespace
