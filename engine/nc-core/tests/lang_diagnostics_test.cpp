#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn {
namespace {

TEST(RenderMessage, ChoosesTextAndFallsBackToChinese) {
    const LocalizedText only_zh{"中文 {x}", "", ""};
    const LocalizedText all{"中", "en", "ja"};
    EXPECT_EQ(render_message(Lang::En, only_zh, {{"x", "1"}}), "中文 1");
    EXPECT_EQ(render_message(Lang::Ja, only_zh, {{"x", "1"}}), "中文 1");
    EXPECT_EQ(render_message(static_cast<Lang>(7), all), "ja");
    EXPECT_EQ(render_message(Lang::ZhHant, all), "中");
    EXPECT_EQ(render_message(Lang::En, all), "en");
}

TEST(RenderMessage, Placeholders) {
    const LocalizedText twice{"{a}+{a}", "", ""};
    EXPECT_EQ(render_message(Lang::ZhHant, twice, {{"a", "7"}}), "7+7");

    const LocalizedText pair{"{a} {b}", "", ""};
    EXPECT_EQ(render_message(Lang::ZhHant, pair, {{"a", "{b}"}, {"b", "B"}}), "B B");
    EXPECT_EQ(render_message(Lang::ZhHant, pair, {{"b", "B"}, {"a", "{b}"}}), "{b} B");

    EXPECT_EQ(render_message(Lang::ZhHant, pair, {{"a", "1"}}), "1 {b}");
    EXPECT_EQ(render_message(Lang::ZhHant, pair, {{"zz", "1"}}), "{a} {b}");
    EXPECT_EQ(render_message(Lang::ZhHant, pair, {{"a", "刀具"}, {"b", "Ｘ"}}), "刀具 Ｘ");
    // A value holding its own placeholder is not searched again.
    EXPECT_EQ(render_message(Lang::ZhHant, twice, {{"a", "{a}"}}), "{a}+{a}");
}

Diagnostic make(Severity severity, std::uint32_t line = 1) {
    Diagnostic d;
    d.message = "m";
    d.code = "lex.unknown-byte";
    d.pos.line = line;
    d.severity = severity;
    return d;
}

TEST(DiagnosticList, WorstAndLimit) {
    DiagnosticList list;
    EXPECT_EQ(list.worst, kNoSeverity);
    list.push(make(Severity::Warning));
    list.push(make(Severity::Info));
    EXPECT_EQ(list.worst, static_cast<std::uint8_t>(Severity::Warning));

    DiagnosticList full;
    for (int i = 0; i < 1000; ++i) full.push(make(Severity::Info));
    full.push(make(Severity::Warning));
    EXPECT_EQ(full.records.size(), 1000u);
    EXPECT_EQ(full.dropped, 1u);
    EXPECT_EQ(full.worst, static_cast<std::uint8_t>(Severity::Warning));
    full.push(make(Severity::Fatal));  // kept in the errors' room
    EXPECT_EQ(full.records.size(), 1001u);
    EXPECT_EQ(full.worst, static_cast<std::uint8_t>(Severity::Fatal));
}

TEST(DiagnosticList, AppendAcrossTheLimit) {
    DiagnosticList into;
    for (int i = 0; i < 999; ++i) into.push(make(Severity::Info));
    DiagnosticList other;
    other.limit = 3;
    for (int i = 0; i < 8; ++i) other.push(make(Severity::Warning));
    ASSERT_EQ(other.dropped, 5u);
    into.append(std::move(other));
    EXPECT_EQ(into.records.size(), 1000u);
    EXPECT_EQ(into.dropped, 2u + 5u);

    // An error the other list had to drop still raises the receiver's worst.
    DiagnosticList small;
    small.limit = 0;
    small.push(make(Severity::Error));
    DiagnosticList receiver;
    receiver.push(make(Severity::Info));
    receiver.append(std::move(small));
    EXPECT_EQ(receiver.worst, static_cast<std::uint8_t>(Severity::Error));

    // Appending a list to itself leaves it as it was.
    DiagnosticList self;
    self.push(make(Severity::Warning));
    DiagnosticList& alias = self;
    self.append(std::move(alias));
    EXPECT_EQ(self.records.size(), 1u);
    EXPECT_EQ(self.dropped, 0u);
}

TEST(DiagnosticList, FindingThatEndsTheRunIsKeptInAFullList) {
    static constexpr MessageDef stop{"macro.test-stop", Severity::Error, {"停", "stopped at {n}", "停止"}, true};
    DiagnosticList full(Lang::En);
    for (int i = 0; i < 1000; ++i) full.push(make(Severity::Warning));
    EXPECT_FALSE(full.cut_short());
    full.report(stop, SourcePos{0, 0, 1104, 0}, {{"n", "9"}});
    full.push(make(Severity::Warning));  // an ordinary finding is still only counted
    ASSERT_EQ(full.records.size(), 1001u);
    EXPECT_EQ(full.dropped, 1u);
    EXPECT_TRUE(full.cut_short());
    EXPECT_EQ(full.records.back().message, "stopped at 9");
    EXPECT_EQ(full.records.back().pos.line, 1104u);

    // Kept through an append into another full list, as the stage lists are
    // joined at the end of a run.
    DiagnosticList lexer;
    for (int i = 0; i < 1000; ++i) lexer.push(make(Severity::Warning));
    DiagnosticList interpreter;
    interpreter.report(stop, SourcePos{});
    lexer.append(std::move(interpreter));
    EXPECT_EQ(lexer.records.size(), 1001u);
    EXPECT_TRUE(lexer.cut_short());

    // Bounded too: past their own room they take the errors' room, then are
    // counted like any other.
    DiagnosticList none;
    none.limit = 0;
    const std::uint64_t room = DiagnosticList::kStopsKept + DiagnosticList::kErrorsKept;
    for (std::uint64_t i = 0; i < room + 2; ++i) none.report(stop, SourcePos{});
    EXPECT_EQ(none.records.size(), room);
    EXPECT_EQ(none.dropped, 2u);
    EXPECT_EQ(none.dropped_by[static_cast<std::size_t>(Severity::Error)], 2u);
}

// Past the limit: errors keep a room of their own, a finding always kept
// the run-ending room, and everything else is counted by severity, so the
// counts of every level stay whole.
TEST(DiagnosticList, ErrorsPastTheLimitAndDropsBySeverity) {
    static constexpr MessageDef kept{"parse.test-kept", Severity::Error, {"留", "kept", "保持"}, false, true};
    struct Case {
        const char* name;
        std::vector<Severity> pushed;  // after 1000 warnings
        std::size_t stored_past;       // records past the limit
        std::array<std::uint64_t, 5> dropped_by;
        std::uint64_t errors;
        std::uint64_t warnings;
    };
    const std::vector<Case> cases = {
        {"warnings and info are dropped by level", {Severity::Warning, Severity::Info, Severity::Warning}, 0,
         {1, 0, 2, 0, 0}, 0, 1002},
        {"an error and a fatal are kept", {Severity::Warning, Severity::Error, Severity::Fatal}, 2, {0, 0, 1, 0, 0},
         2, 1001},
        {"ignored findings are dropped", {Severity::Ignored, Severity::Error}, 1, {0, 1, 0, 0, 0}, 1, 1000},
    };
    for (const Case& c : cases) {
        DiagnosticList list;
        for (int i = 0; i < 1000; ++i) list.push(make(Severity::Warning));
        for (const Severity s : c.pushed) list.push(make(s));
        EXPECT_EQ(list.records.size(), 1000u + c.stored_past) << c.name;
        EXPECT_EQ(list.dropped_by, c.dropped_by) << c.name;
        std::uint64_t sum = 0;
        for (const std::uint64_t n : list.dropped_by) sum += n;
        EXPECT_EQ(list.dropped, sum) << c.name;
        EXPECT_EQ(list.counts().errors, c.errors) << c.name;
        EXPECT_EQ(list.counts().warnings, c.warnings) << c.name;
        EXPECT_FALSE(list.cut_short()) << c.name;
    }

    // The errors' room is bounded; past it errors are counted as dropped.
    DiagnosticList full;
    for (int i = 0; i < 1000; ++i) full.push(make(Severity::Warning));
    for (std::uint64_t i = 0; i < DiagnosticList::kErrorsKept + 3; ++i) full.push(make(Severity::Error));
    EXPECT_EQ(full.records.size(), 1000u + DiagnosticList::kErrorsKept);
    EXPECT_EQ(full.dropped_errors(), 3u);
    EXPECT_EQ(full.counts().errors, DiagnosticList::kErrorsKept + 3);
    // A finding always kept still finds room, without cutting the run short.
    full.report(kept, SourcePos{0, 0, 9, 0});
    EXPECT_EQ(full.records.back().code, "parse.test-kept");
    EXPECT_FALSE(full.cut_short());
    // Rendered or not, a refused report counts by its severity.
    for (std::uint64_t i = 0; i < DiagnosticList::kErrorsKept; ++i) full.report(kept, SourcePos{});
    EXPECT_EQ(full.dropped_errors(), 4u);

    // Appending keeps each list's errors and adds the levels' drops.
    DiagnosticList lexer;
    for (int i = 0; i < 1000; ++i) lexer.push(make(Severity::Warning));
    lexer.push(make(Severity::Warning));
    DiagnosticList parser;
    parser.push(make(Severity::Error, 7));
    parser.limit = 1;
    parser.push(make(Severity::Warning));
    lexer.append(std::move(parser));
    EXPECT_EQ(lexer.records.back().pos.line, 7u);
    EXPECT_EQ(lexer.dropped_by[static_cast<std::size_t>(Severity::Warning)], 2u);
    EXPECT_EQ(lexer.counts().errors, 1u);
    EXPECT_EQ(lexer.counts().warnings, 1002u);
}

TEST(DiagnosticList, LineFormAndReport) {
    Diagnostic d = make(Severity::Warning, 7);
    d.message = "M";
    EXPECT_EQ(diagnostic_line(d), "L7 warning [lex.unknown-byte] M");

    static constexpr MessageDef def{"lex.test", Severity::Error, {"字元 {ch}", "char {ch}", "文字 {ch}"}};
    DiagnosticList list(Lang::En);
    list.report(def, SourcePos{5, 3, 2, 0}, {{"ch", "@"}});
    ASSERT_EQ(list.records.size(), 1u);
    EXPECT_EQ(list.records[0].message, "char @");
    EXPECT_EQ(list.records[0].pos.end, 5u);  // end never below start
    EXPECT_EQ(diagnostic_line(list.records[0]), "L2 error [lex.test] char @");
}

TEST(CallSites, IdsStartAtOne) {
    std::vector<CallSiteRecord<int>> table;
    EXPECT_EQ(push_call_site(table, 0, 10), 1u);
    EXPECT_EQ(push_call_site(table, 1, 11), 2u);
    EXPECT_EQ(table[1].parent, 1u);
}

TEST(Unicode, WhiteSpace) {
    EXPECT_EQ(trim_white_space("\u3000 ab c\t\u00A0"), "ab c");
    EXPECT_EQ(trim_white_space("\xff "), "\xff");
    const auto pieces = split_white_space("cycl   call\u3000x");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[2], "x");
    EXPECT_EQ(decode_utf8("\xE4\xB8", 0).length, 1u);  // cut off
    EXPECT_FALSE(decode_utf8("\xE4\xB8", 0).valid);
    EXPECT_EQ(count_chars("a中b"), 3u);
}

// Trimming reads the last character from the end where it can: the same as
// reading every character from the start, whatever bytes lie at the end.
TEST(Unicode, TrimmedEndsAsReadFromTheStart) {
    const auto read_from_start = [](std::string_view text) {
        std::size_t begin = 0;
        while (begin < text.size()) {
            const DecodedChar ch = decode_utf8(text, begin);
            if (!ch.valid || !is_white_space(ch.value)) break;
            begin += ch.length;
        }
        std::size_t end = begin;
        for (std::size_t at = begin; at < text.size();) {
            const DecodedChar ch = decode_utf8(text, at);
            at += ch.length;
            if (!(ch.valid && is_white_space(ch.value))) end = at;
        }
        return text.substr(begin, end - begin);
    };
    const std::string_view cases[] = {
        "", "   ", "ab", " ab ", "a中", "a中\u3000", "a\u00A0", "a\xE4\xB8", "a\xB8", "\xE4\xB8\xAD",
        "x\xF0\x9F\x98\x80", "x\x80\x80\x80\x80", "\xE4\xB8\xAD\xAD", "\xED\xA0\x80", "\xC2", "\xC2 ",
        "a\xE3\x80\x80", "\xE3\x80\x80", "\xF0\xE3\x80\x80", "a\t\r\n", "\xC0\xAF",
    };
    for (const std::string_view text : cases) {
        EXPECT_EQ(trim_white_space(text), read_from_start(text)) << testing::PrintToString(std::string(text));
    }
}

}  // namespace
}  // namespace tarn
