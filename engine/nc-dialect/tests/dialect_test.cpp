#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/test/catalogue_check.hpp"
#include "tarn/test/code_table_check.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/core/unicode.hpp"
#include "lines.hpp"

namespace tarn {
namespace {

using test::join;

using C = CodeCommand;

bool same_syntax(const SyntaxOptions& a, const SyntaxOptions& b) {
    return a.max_digits == b.max_digits && a.semicolon_comment == b.semicolon_comment &&
           a.blanks_in_numbers == b.blanks_in_numbers && a.fold_full_width == b.fold_full_width &&
           a.paren_comment == b.paren_comment && a.strings == b.strings && a.identifiers == b.identifiers &&
           a.heidenhain_syntax == b.heidenhain_syntax;
}

constexpr NamedEntry kNamed[] = {
    {"CYCL DEF", C::cycle_define()},
    {"CYCL CALL", C::cycle_call(false)},
    {"CYCLE800", C::swivel_plane()},
    {"PLANE RESET", C::no_op()},
    {"PLANE", C::unsupported_setup("PLANE 傾斜加工平面尚未接上")},
};

TEST(FindNamedCommand, NormalisesWhiteSpaceAndCase) {
    struct Case {
        std::string_view name;
        std::optional<CodeCommandTag> expected;
    };
    const Case cases[] = {
        {"cycl   call", CodeCommandTag::CycleCall},
        {"CYCL\u3000CALL", CodeCommandTag::CycleCall},
        {"\tcycl\u00A0call\r\n", CodeCommandTag::CycleCall},
        {"cycle800", CodeCommandTag::SwivelPlane},
        {"PLANE RESET", CodeCommandTag::NoOp},
        {"plane  reset", CodeCommandTag::NoOp},
        {"PLANE SPATIAL SPA+0", CodeCommandTag::UnsupportedSetup},  // falls back to its first word
        {"  PLANE  ", CodeCommandTag::UnsupportedSetup},
        {"CYCL DEF 200", std::nullopt},  // neither the whole nor "CYCL" is a row
        {"CYCL", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\u3000\t", std::nullopt},
        {"\uFF30LANE", std::nullopt},  // a full-width letter is not its ASCII form
        {"CYCLE８00", std::nullopt},
        {"PLANE\xff", std::nullopt},
        {"\xff PLANE", std::nullopt},
        {"cycl call\xE3\x80", std::nullopt},  // cut-off sequence at the end
    };
    for (const Case& c : cases) {
        const auto found = find_named_command(kNamed, c.name);
        EXPECT_EQ(found.has_value(), c.expected.has_value()) << c.name;
        if (found && c.expected) {
            EXPECT_EQ(found->tag, *c.expected) << c.name;
        }
    }
}

TEST(FindNamedCommand, ReadsOnlyTheNameAndCarriesTheNote) {
    const std::string_view buffer = "PLANE RESET";
    // Views into a longer text: nothing beyond the view may count.
    EXPECT_EQ(find_named_command(kNamed, buffer.substr(0, 5))->tag, CodeCommandTag::UnsupportedSetup);
    EXPECT_FALSE(find_named_command(kNamed, std::string_view("CYCL CALLX").substr(0, 8)).has_value());

    Dialect dialect = heidenhain_dialect();
    dialect.named = kNamed;
    const auto plane = find_named_command(dialect, "PLANE SPATIAL");
    ASSERT_TRUE(plane.has_value());
    EXPECT_EQ(plane->note, "PLANE 傾斜加工平面尚未接上");
    EXPECT_FALSE(find_named_command(fanuc_dialect(), "PLANE").has_value());
}

// The rule written out plainly (split, join with single blanks, look up, else
// the first word), against which the allocation-free lookup is compared.
std::optional<CodeCommand> named_by_splitting(std::span<const NamedEntry> table, std::string_view name) {
    const std::vector<std::string_view> words = split_white_space(name);
    if (name.empty() || (words.size() == 1 && words[0].size() == name.size())) return lookup_named_entry(table, name);
    if (words.empty()) return std::nullopt;
    std::string joined;
    for (std::string_view word : words) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    if (auto found = lookup_named_entry(table, joined)) return found;
    return lookup_named_entry(table, words[0]);
}

TEST(FindNamedCommand, AgreesWithSplitAndJoinOnRandomNames) {
    const std::string_view pieces[] = {"cycl", "CYCL", "call", "Def", "PLANE", "reset", "cycle800", "C",
                                       " ",    "\t",   "\u3000", "\u00A0", "\u2028", "\xff", "\xe3\x80", "８"};
    std::mt19937 random(20261212);
    std::uniform_int_distribution<std::size_t> count(0, 6);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string name;
        for (std::size_t n = count(random); n > 0; --n) name += pieces[pick(random)];
        EXPECT_EQ(find_named_command(kNamed, name), named_by_splitting(kNamed, name)) << name;
    }
}

TEST(LookupNamedEntry, ComparesBytesFoldingOnlyAsciiLetters) {
    EXPECT_EQ(lookup_named_entry(kNamed, "cycl call")->tag, CodeCommandTag::CycleCall);
    EXPECT_FALSE(lookup_named_entry(kNamed, "cycl  call").has_value());  // not normalised here
    EXPECT_FALSE(lookup_named_entry(kNamed, "PLANE ").has_value());
    EXPECT_FALSE(lookup_named_entry(kNamed, "").has_value());
}

TEST(Dialect, OptionsFollowTheFamilyAndTheId) {
    struct Case {
        std::uint8_t family;
        std::string_view id;
        SyntaxOptions syntax;
    };
    const Case cases[] = {
        {0, "fanuc-30i-mill", fanuc_syntax()},
        {1, "siemens-840dsl-mill", siemens_syntax()},
        {2, "heidenhain-tnc640-mill", heidenhain_syntax()},
        {7, "heidenhain-tnc640-mill", heidenhain_syntax()},
        {255, "heidenhain-tnc640-mill", heidenhain_syntax()},
    };
    for (const Case& c : cases) {
        const DialectWithSyntax built = dialect_options(static_cast<ControllerFamily>(c.family));
        EXPECT_EQ(built.dialect.id, c.id) << int(c.family);
        EXPECT_TRUE(same_syntax(built.syntax, c.syntax)) << int(c.family);
    }
    EXPECT_TRUE(same_syntax(syntax_options_for_id("heidenhain"), heidenhain_syntax()));
    EXPECT_TRUE(same_syntax(syntax_options_for_id("heidenhai"), fanuc_syntax()));
    EXPECT_TRUE(same_syntax(syntax_options_for_id("siemens"), siemens_syntax()));
    EXPECT_TRUE(same_syntax(syntax_options_for_id("Siemens-x"), fanuc_syntax()));
    EXPECT_TRUE(same_syntax(syntax_options_for_id(""), fanuc_syntax()));
}

// The family switches, one string per dialect: starts_inch,
// starts_incremental, edge_per_tool, named_calls, centre_words_follow_mode,
// t_word_changes_tool, inch_feed_tenths, feed_auto_from_tool_call,
// label_calls, motion_keeps_cycle, calls_by_name, dwell_from_f,
// machine_frame_keeps_motion.
std::string switches(const Dialect& d) {
    const bool flags[] = {d.starts_inch,           d.starts_incremental,       d.edge_per_tool,
                          d.named_calls,           d.centre_words_follow_mode, d.t_word_changes_tool,
                          d.inch_feed_tenths,      d.feed_auto_from_tool_call, d.label_calls,
                          d.motion_keeps_cycle,    d.calls_by_name,            d.dwell_from_f,
                          d.machine_frame_keeps_motion};
    std::string out;
    for (bool f : flags) out += f ? '1' : '0';
    return out;
}

TEST(Dialect, FamilySwitches) {
    const Dialect f = fanuc_dialect();
    const Dialect s = siemens_dialect();
    const Dialect h = heidenhain_dialect();
    EXPECT_EQ(switches(f), "0000000000000");
    EXPECT_EQ(switches(s), "0011000000111");
    EXPECT_EQ(switches(h), "0000111111011");
    EXPECT_EQ(f.default_d, 0u);
    EXPECT_EQ(s.default_d, 1u);
    EXPECT_EQ(h.default_d, 0u);
    for (const Dialect* d : {&f, &s, &h}) EXPECT_EQ(d->start_motion, MotionMode::Rapid);
    ASSERT_TRUE(f.input_increments.has_value());
    EXPECT_EQ(f.input_increments->linear, 0.001);
    EXPECT_EQ(f.input_increments->rotary, 0.001);
    EXPECT_FALSE(s.input_increments.has_value());
    EXPECT_FALSE(h.input_increments.has_value());
}

TEST(GCodeKey, RoundsValueTimesHundred) {
    const struct {
        double value;
        std::uint32_t key;
    } cases[] = {
        {54.1, 5410}, {92.1, 9210}, {7.1, 710},  {331, 33100}, {1, 100}, {0, 0}, {28.2, 2820},
        {43.4, 4340}, {68.3, 6830}, {-1, 0},     {-0.001, 0},  {1e12, 4294967295u},
        {std::numeric_limits<double>::infinity(), 4294967295u},
        {std::numeric_limits<double>::quiet_NaN(), 4294967295u},
    };
    for (const auto& c : cases) EXPECT_EQ(g_code_key(c.value), c.key) << c.value;
}

TEST(CodeTables, FirstRowWinsAndRowsWithoutCommandAreNotListed) {
    constexpr GCodeEntry g[] = {
        {100, C::motion(MotionMode::Linear)},
        {100, C::motion(MotionMode::Rapid)},
        {200, C::absent_command()},
        {200, C::motion(MotionMode::ArcCw)},
    };
    EXPECT_EQ(find_g_code(g, 100), C::motion(MotionMode::Linear));
    EXPECT_FALSE(find_g_code(g, 200).has_value());
    EXPECT_FALSE(find_g_code(g, 300).has_value());

    constexpr MCodeEntry m[] = {{3, MFunction::spindle_on(SpindleDirection::Clockwise)}, {3, MFunction::end()}};
    EXPECT_EQ(find_m_code(m, 3), MFunction::spindle_on(SpindleDirection::Clockwise));
    EXPECT_EQ(find_m_code(m, 8).tag, MFunctionTag::Auxiliary);
}

TEST(CodeCommand, PayloadsRoundTrip) {
    EXPECT_EQ(C::surface_speed(true, FeedMode::PerRevolution).surface_speed_feed(), FeedMode::PerRevolution);
    EXPECT_FALSE(C::surface_speed(false, std::nullopt).surface_speed_feed().has_value());
    EXPECT_EQ(C::frame(FrameKind::Mirror, true).as_frame(), (FrameArgs{FrameKind::Mirror, true}));
    EXPECT_EQ(C::heidenhain_polar_line(true).as_polar(), (HeidenhainPolarMove{PolarMoveKind::Line, true, std::nullopt}));
    EXPECT_EQ(C::heidenhain_polar_arc(false).as_polar(), (HeidenhainPolarMove{PolarMoveKind::Arc, false, false}));
    EXPECT_EQ(C::heidenhain_polar_arc(std::nullopt).as_polar(),
              (HeidenhainPolarMove{PolarMoveKind::Arc, false, std::nullopt}));
    EXPECT_EQ(C::heidenhain_polar_tangent().as_polar().kind, PolarMoveKind::Tangent);
    EXPECT_EQ(static_cast<int>(CodeCommandTag::CannedCycle), 29);
    EXPECT_EQ(static_cast<int>(CodeCommandTag::UnsupportedSetup), 45);
    EXPECT_EQ(static_cast<int>(MFunctionTag::Auxiliary), 10);
}

TEST(FanucDialect, SpotChecks) {
    const Dialect d = fanuc_dialect();
    EXPECT_EQ(d.g_codes.size(), 88u);
    EXPECT_EQ(d.m_codes.size(), 12u);
    EXPECT_TRUE(d.named.empty());

    const struct {
        const char* code;
        std::uint32_t key;
        CodeCommand expected;
    } g_cases[] = {
        {"G9", 900, C::smoothing_one_shot(1)},
        {"G61", 6100, C::smoothing(1)},
        {"G63", 6300, C::smoothing(0)},
        {"G64", 6400, C::smoothing(0)},
        {"G41", 4100, C::cutter_comp(true)},
        {"G42", 4200, C::cutter_comp(true)},
        {"G43", 4300, C::tool_length_comp(true)},
        {"G44", 4400, C::tool_length_comp(true)},
        {"G28", 2800, C::reference_return(1)},
        {"G28.2", 2820, C::reference_return(1)},
        {"G29", 2900, C::return_from_reference()},
        {"G30", 3000, C::reference_return(0)},
        {"G30.2", 3020, C::reference_return(0)},
        {"G50", 5000, C::no_op()},
        {"G51", 5100, C::unsupported_setup("G51 縮放（尚未實作）")},
        {"G7.1", 710, C::unsupported("G07.1 圓柱插補（尚未實作）")},
        {"G92.1", 9210, C::coordinate_preset()},
        {"G54.1", 5410, C::additional_work_offset()},
        {"G59", 5900, C::work_offset(5)},
        {"G66", 6600, C::macro_call()},
        {"G96", 9600, C::surface_speed(true, std::nullopt)},
        {"G33", 3300, C::thread_motion(true)},
        {"G74", 7400, C::canned_cycle(CannedCycleKind::Tap)},
        {"G70", 7000, C::unsupported("G70：僅在參數 3402#5=1 的機台上為英制輸入，需機台設定確認")},
        {"G68.4", 6840, C::unsupported_setup("G68.4 增量式的傾斜面分度（尚未實作）")},
        {"G71", 7100, C::unsupported("G71：僅在參數 3402#5=1 的機台上為公制輸入，需機台設定確認")},
        {"G66.1", 6610, C::unsupported("G66.1 模態巨集呼叫 B（每 block 呼叫，尚未實作）")},
        {"G76", 7600, C::unsupported_machining("G76 精搪循環（含主軸定向與偏移退刀）")},
        {"G87", 8700, C::unsupported_machining("G87 反搪循環（含主軸定向與偏移）")},
        {"G88", 8800, C::unsupported_machining("G88 搪孔循環（含操作員手動介入，時間不可預估）")},
        {"G10", 1000, C::offset_setting()},
        {"G11", 1100, C::no_op()},
        {"G90.1", 9010, C::arc_centres_incremental(false)},
        {"G91.1", 9110, C::arc_centres_incremental(true)},
        {"G12", 1200, C::unsupported_machining("G12 圓形口袋銑削循環（順時針，尚未實作）")},
        {"G150", 15000, C::unsupported_machining("G150 通用口袋銑削循環（尚未實作）")},
        {"G68.3", 6830, C::unsupported_setup("G68.3 依刀軸方向的傾斜面分度（尚未實作）")},
    };
    for (const auto& c : g_cases) {
        const auto found = find_g_code(d, c.key);
        ASSERT_TRUE(found.has_value()) << c.code;
        EXPECT_EQ(*found, c.expected) << c.code;
    }
    EXPECT_FALSE(find_g_code(d, 1234).has_value());
    EXPECT_FALSE(find_g_code(d, 7).has_value());  // G0.07 is not G7.1

    const struct {
        std::uint32_t code;
        MFunction expected;
    } m_cases[] = {
        {2, MFunction::end()},
        {30, MFunction::end()},
        {29, MFunction::rigid_tap()},
        {19, MFunction::spindle_orient()},
        {4, MFunction::spindle_on(SpindleDirection::CounterClockwise)},
        {99, MFunction::subprogram_return()},
        {8, MFunction::auxiliary()},
        {198, MFunction::auxiliary()},
    };
    for (const auto& c : m_cases) EXPECT_EQ(find_m_code(d, c.code), c.expected) << c.code;
}

TEST(TableInvariants, BuiltInDialectsExplainWhatTheyDoNotModel) {
    for (const Dialect& d : {fanuc_dialect(), siemens_dialect(), heidenhain_dialect()}) {
        // Some Heidenhain named notes begin with what the word belongs to (LN,
        // FK) instead of the word; the Siemens and Heidenhain test checks which.
        const auto problems = check_dialect_notes(d, d.id != "heidenhain-tnc640-mill");
        EXPECT_TRUE(problems.empty()) << d.id << "\n" << join(problems);
    }
}

TEST(TableInvariants, ChecksFindFaults) {
    constexpr GCodeEntry g[] = {
        {710, C::unsupported("G07.1 ok")},
        {7000, C::unsupported("G70")},
        {5100, C::unsupported_setup("")},
        {6840, C::approximate("G68.3 wrong code")},
        {7100, C::unsupported("G710 digits run on")},
        {100, C::motion(MotionMode::Linear)},
    };
    EXPECT_EQ(check_g_notes(g).size(), 3u) << join(check_g_notes(g));

    constexpr MCodeEntry m[] = {{103, MFunction::unsupported("M103 x")}, {116, MFunction::unsupported("M11 x")}};
    EXPECT_EQ(check_m_notes(m).size(), 1u);

    constexpr NamedEntry named[] = {{"FU", C::unsupported("FU x")}, {"TX", C::unsupported("LN x")},
                                    {"DEP", C::approximate("")}};
    EXPECT_EQ(check_named_notes(named).size(), 2u);
    EXPECT_EQ(check_named_notes(named, false).size(), 1u);  // only the empty note
}

TEST(TableInvariants, CataloguePlaceholders) {
    EXPECT_EQ(placeholder_names("{b} {a} {b} {} {x y} {_1}"), (std::vector<std::string_view>{"_1", "a", "b"}));
    static constexpr MessageDef catalogue[] = {
        {"lex.good", Severity::Warning, {"字元 {ch} 第 {n}", "char {ch} at {n}", "{n} の {ch}"}},
        {"lex.fallback", Severity::Info, {"只有中文 {ch}", "", ""}},
        {"parse.two-texts", Severity::Error, {"甲 {a}", "A {a}", "あ {a}"}},
        {"parse.two-texts", Severity::Error, {"乙", "B", "い"}},
        {"lex.bad-en", Severity::Error, {"字元 {ch}", "char {c}", "文字 {ch}"}},
        {"lex.bad-ja", Severity::Error, {"{a}{b}", "{b}{a}", "{a}"}},
        {"lex.no-zh", Severity::Error, {"", "x", "y"}},
    };
    const auto problems = check_catalogue_placeholders(catalogue);
    ASSERT_EQ(problems.size(), 3u) << join(problems);
    EXPECT_EQ(problems[0].rfind("lex.bad-en", 0), 0u);
    EXPECT_EQ(problems[1].rfind("lex.bad-ja", 0), 0u);
    EXPECT_EQ(problems[2].rfind("lex.no-zh", 0), 0u);
}

}  // namespace
}  // namespace tarn
