/*
 * Packs a Session into reply bytes with pack, takes them apart again with split_reply, and
 * compares the header, workbook and toolpath with what the Session itself holds. The Session is
 * put into the wanted state first, since a reply shows only its state at the moment of packing.
 * Replies for several operations take their rows, total and toolpath from a MultiOpExtras passed
 * beside the Session.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarn/toolpath/layout.hpp"
#include "handler_support.hpp"
#include "tarn/desktop/reply.hpp"
#include "tarn/session/texts.hpp"

namespace {

using tarn::Session;
using tarn::desktop::MultiOpExtras;
using tarn::desktop::pack;

// Keeps the members in the order they were written.
using OrderedJson = nlohmann::ordered_json;

using Parts = tarn::desktop::testing::ReplyParts;
using tarn::desktop::testing::split_reply;

// Returns the keys in document order, which OrderedJson preserves, so a comparison with the lists
// below checks the order as well as the presence of each key.
std::vector<std::string> keys_of(const OrderedJson& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Both lists are alphabetical, and a new header key has to go in at its sorted place. They differ
// only in "rows" and "total", which the second adds.
const std::vector<std::string> kSingleKeys = {"calibration", "diagnosis", "diagnosticLines", "hasMachine", "html",
                                              "limits",      "report",    "requirements",    "semantics",  "stride",
                                              "summary",     "travel",    "xlsxLen"};
const std::vector<std::string> kMultiKeys = {"calibration", "diagnosis", "diagnosticLines", "hasMachine", "html",
                                             "limits",      "report",    "requirements",    "rows",       "semantics",
                                             "stride",      "summary",   "total",           "travel",     "xlsxLen"};

const char* kProgram = "G90 G54 G0 X10 Y10\nG1 X50 F1200\nG1 Y40\nM30\n";

TEST(Pack, FreshSessionGivesEveryEmptyForm) {
    const Session s;
    const auto reply = pack(s);
    const Parts p = split_reply(reply);
    // Four bytes come before the header, so this total leaves no room for anything after it.
    EXPECT_EQ(reply.size(), 4u + p.header_length);  // no workbook, no toolpath
    EXPECT_EQ(keys_of(p.header), kSingleKeys);
    EXPECT_EQ(p.header["xlsxLen"], 0);
    EXPECT_EQ(p.header["stride"], 45);
    EXPECT_EQ(p.header["hasMachine"], false);
    EXPECT_EQ(p.header["report"], "");
    EXPECT_EQ(p.header["html"], "");
    EXPECT_EQ(p.header["diagnosticLines"], "");
    // Without a run both lines are still there, with an empty hash and zero scale values, so a
    // reader finds the same layout in either case.
    EXPECT_EQ(p.header["diagnosis"], "HASH\t\nSCALE\t0\t0\n");
    EXPECT_EQ(p.header["limits"], tarn::limits_text(tarn::Analysis()));
    EXPECT_EQ(p.header["requirements"], tarn::requirements_text({}, {}, nullptr));
    // The machine in force is the built-in "3axis".
    EXPECT_EQ(p.header["travel"], tarn::travel_text(s.machine_in_force()));
    // Keeps the comparison above from passing on two empty texts.
    EXPECT_NE(p.header["travel"].get<std::string>(), "");
}

TEST(Pack, SingleRunCarriesItsTextsWorkbookAndToolpath) {
    Session s;
    // The machine has to be installed before the run: the checks below expect hasMachine to be
    // true and dereference s.machine().
    ASSERT_TRUE(s.set_template("3axis").ok());
    s.estimate(kProgram, std::nullopt, tarn::RunOutputs{true, true, true});
    ASSERT_TRUE(s.last_analysis().has_value());
    const tarn::Analysis& a = *s.last_analysis();
    // These two guards give the later workbook and toolpath comparisons something to compare; two
    // empty buffers would be equal as well.
    ASSERT_FALSE(a.trajectory.empty());
    ASSERT_FALSE(a.xlsx_workbook.empty());

    const Parts p = split_reply(pack(s));
    EXPECT_EQ(keys_of(p.header), kSingleKeys);
    EXPECT_EQ(p.header["hasMachine"], true);
    EXPECT_EQ(p.header["report"], a.text_report);
    EXPECT_EQ(p.header["html"], a.html_report);
    EXPECT_EQ(p.header["summary"], tarn::summary_text(a));
    EXPECT_EQ(p.header["calibration"], a.calibration_label);
    EXPECT_EQ(p.header["diagnosis"], s.diagnosis());
    EXPECT_EQ(p.header["requirements"], tarn::requirements_text(a.requirements, a.machine_envelope, &*s.machine()));
    EXPECT_NE(p.header["requirements"].get<std::string>().find("\nAXIS\tX\t"), std::string::npos);
    EXPECT_EQ(p.workbook, a.xlsx_workbook);
    EXPECT_EQ(p.toolpath, a.trajectory);
    // The toolpath has to end on a whole record, as a reader steps through it by the stride.
    EXPECT_EQ(p.toolpath.size() % tarn::TRAJECTORY_STRIDE, 0u);
}

TEST(Pack, SeveralOperationsAddRowsAndTotal) {
    Session s;
    s.estimate(kProgram, std::nullopt, tarn::RunOutputs{true, false, false});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    MultiOpExtras none;
    // With no operations the reply still has the keys of several: rows is an empty array and total
    // is the number 0, not null.
    none.total = 0.0;
    Parts p = split_reply(pack(s, none));
    EXPECT_EQ(keys_of(p.header), kMultiKeys);
    EXPECT_TRUE(p.header["rows"].is_array());
    EXPECT_TRUE(p.header["rows"].empty());
    EXPECT_EQ(p.header["total"], 0.0);
    EXPECT_TRUE(p.toolpath.empty());  // the merged toolpath, not the Session's

    MultiOpExtras extras;
    // One ordinary time and three that JSON or the page cannot take as a time: NaN, minus infinity
    // and 2^53. Each of those three becomes null while its row and name stay. The two stray bytes
    // in the third name are replaced one by one, giving two U+FFFD characters of three bytes each.
    extras.rows = {{"a.nc", 12.5}, {"b.nc", nan}, {"c\xff\xfe.nc", -inf}, {"d.nc", 9007199254740992.0}};
    extras.total = inf;
    // Two whole records of a constant value, so that the merged toolpath cannot be mistaken for
    // the Session's own.
    extras.trajectory.assign(2 * tarn::TRAJECTORY_STRIDE, 7);
    p = split_reply(pack(s, extras));
    EXPECT_EQ(keys_of(p.header), kMultiKeys);
    const auto& rows = p.header["rows"];
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[3][1].is_null());  // 2^53 s is no time either
    EXPECT_EQ(rows[0], OrderedJson::array({"a.nc", 12.5}));
    EXPECT_EQ(rows[1], OrderedJson::array({"b.nc", nullptr}));
    EXPECT_EQ(rows[2][0], "c\xEF\xBF\xBD\xEF\xBF\xBD.nc");  // invalid bytes replaced, header intact
    EXPECT_TRUE(rows[2][1].is_null());
    EXPECT_TRUE(p.header["total"].is_null());
    EXPECT_EQ(p.header["report"], s.last_analysis()->text_report);
    EXPECT_EQ(p.toolpath, extras.trajectory);
}

TEST(Pack, InvalidUtf8AndControlBytesInProgramNamesKeepTheHeader) {
    Session s;
    // The byte C3 opens a two-byte UTF-8 sequence, but "(" cannot continue it, so the name is
    // invalid; tab, CR and LF would break a JSON string if left unescaped. The tool name in the
    // program adds a tab and a stray FF.
    s.set_program_name(std::string("bad\xc3(\t\r\n.nc"));
    s.estimate("T\"A\tB\xff\" M6\nG1 X1 F100\nM30\n", std::nullopt, tarn::RunOutputs{false, true, false});
    const Parts p = split_reply(pack(s));
    EXPECT_EQ(keys_of(p.header), kSingleKeys);
    EXPECT_FALSE(p.header["report"].get<std::string>().empty());
}

TEST(Pack, HtmlFollowsRerenderWhileReportStays) {
    Session s;
    s.estimate(kProgram, std::nullopt, tarn::RunOutputs{false, true, true});
    // Taken before the language changes, as the reference for what rerender may and may not alter.
    const Parts before = split_reply(pack(s));
    s.set_language("en");
    // Works on the stored analysis without a second estimate: the HTML changes, while the text
    // report stays as the run wrote it.
    s.rerender();
    const Parts after = split_reply(pack(s));
    EXPECT_EQ(after.header["report"], before.header["report"]);
    EXPECT_NE(after.header["html"], before.header["html"]);
    EXPECT_EQ(after.header["html"], s.last_analysis()->html_report);
    EXPECT_EQ(after.workbook, s.last_analysis()->xlsx_workbook);
    // Semantics and travel are written at packing time, in the language now.
    EXPECT_EQ(after.header["semantics"],
              tarn::semantics_text(tarn::disclosure_rows(s.last_analysis()->semantic_use, tarn::Lang::En)));
}

TEST(Pack, HasMachineFollowsTheInstalledMachine) {
    Session s;
    // A fresh Session already has a built-in machine in force, yet the flag is false: it tells of
    // an installed machine only.
    EXPECT_EQ(split_reply(pack(s)).header["hasMachine"], false);
    ASSERT_TRUE(s.set_template("5axis-table-table").ok());
    const Parts chosen = split_reply(pack(s));
    EXPECT_EQ(chosen.header["hasMachine"], true);
    EXPECT_EQ(chosen.header["travel"], tarn::travel_text(*s.machine()));
    s.clear_machine();
    EXPECT_EQ(split_reply(pack(s)).header["hasMachine"], false);
}

}  // namespace
