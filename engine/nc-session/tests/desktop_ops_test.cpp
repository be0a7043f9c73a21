// The Session operations the desktop uses between runs: language, machine
// from a template or dropped, the configuration hash, operation snapshots,
// and the reports rendered again after a run.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session_fixture.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/session/session.hpp"

namespace tarn {
namespace {

constexpr std::string_view kProgram = "G90 G21 G17\nG0 X0 Y0 Z5\nG1 Z-1 F300\nG1 X40 Y10 F900\nG0 Z5\nM30\n";

std::string with_controller(std::string_view word) {
    testing::FixtureValues values;
    values.controller = std::string(word);
    return testing::fixture_machine(values);
}

TEST(DesktopOps, LanguageTags) {
    struct Case {
        std::string_view tag;
        Lang expected;
    };
    const Case cases[] = {
        {" EN ", Lang::En},           {"en-US", Lang::En},     {"english", Lang::En},
        {"ja-JP", Lang::Ja},          {"JA", Lang::Ja},        {"\u3000ja\t", Lang::Ja},
        {"zh-Hant", Lang::ZhHant},    {"fr", Lang::ZhHant},    {"e", Lang::ZhHant},
        {"", Lang::ZhHant},           {"   \t ", Lang::ZhHant}, {"\xff" "en", Lang::ZhHant},
        {"\xef\xbd\x85n", Lang::ZhHant},  // full-width e is not e
    };
    for (const Case& c : cases) {
        Session session;
        session.set_lang(Lang::Ja);  // every tag overwrites what was there
        if (c.expected == Lang::Ja) session.set_lang(Lang::En);
        session.set_language(c.tag);
        EXPECT_EQ(session.lang(), c.expected) << "tag \"" << c.tag << "\"";
    }
}

TEST(DesktopOps, HashVectors) {
    EXPECT_EQ(format_machine_hash(machine_text_hash("")), "cbf29ce484222325");
    EXPECT_EQ(format_machine_hash(machine_text_hash("abc")), "1922bb190541574b");
    for (std::string_view text : {std::string_view("a\r\nb"), std::string_view("a\nb"), std::string_view("a\rb")}) {
        EXPECT_EQ(format_machine_hash(machine_text_hash(text)), "0313ab190415e670");
    }
}

TEST(DesktopOps, FreshSessionHasNoMachineAndNoHash) {
    const Session session;
    EXPECT_FALSE(session.has_machine());
    EXPECT_EQ(session.machine_hash(), "");
    const Result<Machine> in_force = session.machine_in_force();
    ASSERT_TRUE(in_force.ok());
    EXPECT_EQ(in_force->name, template_machine("3axis", Lang::ZhHant)->name);
}

TEST(DesktopOps, SetMachineFailureChangesNothing) {
    Session session;
    const std::string good = with_controller("heidenhain");
    ASSERT_TRUE(session.set_machine(good).ok());
    const std::string hash = session.machine_hash();
    EXPECT_EQ(hash, format_machine_hash(machine_text_hash(good)));
    EXPECT_EQ(session.controller(), ControllerFamily::Heidenhain);

    const Result<Unit> broken = session.set_machine("schema = 1\nnot a machine file\n");
    ASSERT_FALSE(broken.ok());
    EXPECT_FALSE(broken.error().text.empty());
    EXPECT_EQ(session.machine_hash(), hash);
    EXPECT_EQ(session.controller(), ControllerFamily::Heidenhain);
    ASSERT_TRUE(session.has_machine());
    EXPECT_EQ(session.machine()->name, "fixture");

    const Result<Unit> unknown = session.set_template("7axis");
    ASSERT_FALSE(unknown.ok());
    EXPECT_NE(unknown.error().text.find("沒有這個內建範本。可用的是："), std::string::npos);
    EXPECT_EQ(session.machine_hash(), hash);
    EXPECT_EQ(session.machine()->name, "fixture");
}

TEST(DesktopOps, ControllerWordOfTheMachine) {
    struct Case {
        std::string_view word;
        ControllerFamily expected;
    };
    const Case cases[] = {
        {"", ControllerFamily::Heidenhain},  // no word: the family stays
        {"mazak-mystery", ControllerFamily::Heidenhain},
        {"siemens-840dsl-mill", ControllerFamily::Siemens},
        {"fanuc", ControllerFamily::Fanuc},
    };
    for (const Case& c : cases) {
        Session session;
        session.set_controller(ControllerFamily::Heidenhain);
        ASSERT_TRUE(session.set_machine(with_controller(c.word)).ok());
        EXPECT_EQ(session.controller(), c.expected) << c.word;
    }
}

TEST(DesktopOps, TemplatesAndClear) {
    Session session;
    session.set_lang(Lang::En);
    ASSERT_TRUE(session.set_template("3axis+compact").ok());
    const std::string compact = session.machine_hash();
    EXPECT_EQ(compact, format_machine_hash(machine_text_hash(find_template("3axis")->text)));
    EXPECT_EQ(session.machine()->name, template_machine("3axis+compact", Lang::En)->name);
    ASSERT_TRUE(session.set_template("3axis+large").ok());
    EXPECT_EQ(session.machine_hash(), compact);

    ASSERT_TRUE(session.set_template("5axis-head-head").ok());
    EXPECT_NE(session.machine_hash(), compact);
    session.set_controller(ControllerFamily::Siemens);
    session.clear_machine();
    EXPECT_FALSE(session.has_machine());
    EXPECT_EQ(session.controller(), ControllerFamily::Siemens);
    EXPECT_EQ(session.machine_hash(), format_machine_hash(machine_text_hash(compose_template_text("3axis").value())));
    // The composed "3axis" text is not the catalogue's kind text.
    EXPECT_NE(session.machine_hash(), compact);
    const Result<Machine> in_force = session.machine_in_force();
    ASSERT_TRUE(in_force.ok());
    EXPECT_EQ(in_force->name, template_machine("3axis", Lang::ZhHant)->name);
}

TEST(DesktopOps, CrLfFileHashesAsLf) {
    const std::string lf = testing::fixture_machine();
    std::string crlf;
    for (const char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    Session a;
    Session b;
    ASSERT_TRUE(a.set_machine(lf).ok());
    ASSERT_TRUE(b.set_machine(crlf).ok());
    EXPECT_EQ(a.machine_hash(), b.machine_hash());
}

std::vector<std::optional<std::string>> pngs_of(std::vector<std::optional<std::string>> list) { return list; }

std::vector<std::optional<std::string>> snapshots(const Session& session) {
    std::vector<std::optional<std::string>> out;
    for (const Operation& op : session.operations()) out.push_back(op.png);
    return out;
}

TEST(DesktopOps, OperationSnapshots) {
    Session session;
    const std::vector<std::string_view> texts = {kProgram, kProgram};
    session.analyze_ops(texts, std::nullopt, RunOutputs{});
    ASSERT_EQ(session.operations().size(), 2u);

    session.set_op_pngs(pngs_of({"data:a", "data:b", "data:c"}));
    EXPECT_EQ(snapshots(session), pngs_of({"data:a", "data:b"}));
    session.set_op_pngs(pngs_of({"data:x"}));
    EXPECT_EQ(snapshots(session), pngs_of({"data:x", "data:b"}));
    session.set_op_pngs(pngs_of({"data:y", std::nullopt}));
    EXPECT_EQ(snapshots(session), pngs_of({"data:y", std::nullopt}));
    session.set_op_pngs(pngs_of({}));
    EXPECT_EQ(snapshots(session), pngs_of({"data:y", std::nullopt}));

    session.estimate(kProgram, std::nullopt, RunOutputs{});
    session.set_op_pngs(pngs_of({"data:z"}));
    EXPECT_TRUE(session.operations().empty());
}

TEST(DesktopOps, RerenderBeforeAnyRunDoesNothing) {
    Session session;
    session.rerender();
    EXPECT_FALSE(session.last_analysis().has_value());
    EXPECT_FALSE(session.report_inputs().has_value());
}

TEST(DesktopOps, RerenderFollowsLanguageAndOptions) {
    const RunOutputs all{true, true, true};
    Session session;
    session.set_program_name("part.nc");
    session.estimate(kProgram, 60.0, all);
    ASSERT_TRUE(session.last_analysis().has_value());
    const std::string text_report = session.last_analysis()->text_report;
    EXPECT_NE(session.last_analysis()->html_report.find("<html lang=\"zh-Hant\">"), std::string::npos);

    session.set_language("en");
    session.rerender();
    EXPECT_EQ(session.last_analysis()->text_report, text_report);

    // The same as a run made in English from the start.
    Session english;
    english.set_language("en");
    english.set_program_name("part.nc");
    english.estimate(kProgram, 60.0, all);
    EXPECT_EQ(session.last_analysis()->html_report, english.last_analysis()->html_report);
    EXPECT_EQ(session.last_analysis()->xlsx_workbook, english.last_analysis()->xlsx_workbook);
    EXPECT_NE(english.last_analysis()->text_report, text_report);

    ReportOptions options = session.report_options();
    options.company = "Cobalt Works 42";
    session.set_report_options(options);
    session.rerender();
    EXPECT_NE(session.last_analysis()->html_report.find("Cobalt Works 42"), std::string::npos);
    EXPECT_NE(session.last_analysis()->html_report, english.last_analysis()->html_report);
    EXPECT_NE(session.last_analysis()->xlsx_workbook, english.last_analysis()->xlsx_workbook);
}

TEST(DesktopOps, RerenderUsesTheMachineInForceNow) {
    const RunOutputs all{false, true, true};
    Session session;
    session.set_program_name("part.nc");
    session.estimate(kProgram, std::nullopt, all);
    ASSERT_TRUE(session.set_machine(testing::fixture_machine()).ok());
    session.rerender();
    Session fixture;
    ASSERT_TRUE(fixture.set_machine(testing::fixture_machine()).ok());
    const Result<Machine> m = fixture.machine_in_force();
    ASSERT_TRUE(m.ok());
    EXPECT_NE(session.last_analysis()->html_report.find(m->name), std::string::npos);
}

TEST(DesktopOps, RerenderProgramLabels) {
    const RunOutputs html{false, true, false};
    struct Case {
        Lang lang;
        std::string_view file_map;
        bool operations;
        std::optional<std::string> program_name;
        std::string_view expected;
    };
    const Case cases[] = {
        {Lang::ZhHant, "a.nc\t1\t6\nb.nc\t7\t6\n", true, std::nullopt, "2 道工序"},
        {Lang::En, "a.nc\t1\t6\nb.nc\t7\t6\n", true, "named", "2 operations"},
        {Lang::Ja, "a.nc\t1\t6\nb.nc\t7\t6\n", true, std::nullopt, "2 工程"},
        {Lang::En, "a.nc\t1\t6\n", false, "named.nc", "named.nc"},
        {Lang::En, "a.nc\t1\t6\n", false, std::nullopt, "a.nc"},
    };
    for (const Case& c : cases) {
        Session session;
        ASSERT_TRUE(session.set_file_map(c.file_map).ok());
        session.set_program_name(c.program_name);
        // Run in another language, so the report made again differs.
        session.set_lang(c.lang == Lang::En ? Lang::Ja : Lang::En);
        if (c.operations) {
            const std::vector<std::string_view> texts = {kProgram, kProgram};
            session.analyze_ops(texts, std::nullopt, html);
        } else {
            session.estimate(kProgram, std::nullopt, html);
        }
        const std::string before = session.last_analysis()->html_report;
        session.set_lang(c.lang);
        session.rerender();
        const std::string& report = session.last_analysis()->html_report;
        EXPECT_NE(report, before) << c.expected;
        EXPECT_NE(report.find(std::string(c.expected)), std::string::npos) << c.expected;
    }

    // Neither a name nor a map: no placeholder, an empty label.
    Session bare;
    bare.estimate(kProgram, std::nullopt, html);
    EXPECT_NE(bare.last_analysis()->html_report.find("（瀏覽器內計算，檔案未上傳）"), std::string::npos);
    bare.rerender();
    EXPECT_EQ(bare.last_analysis()->html_report.find("（瀏覽器內計算，檔案未上傳）"), std::string::npos);
}

}  // namespace
}  // namespace tarn
