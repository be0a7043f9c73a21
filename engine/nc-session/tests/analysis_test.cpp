#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarn/session/analysis.hpp"

namespace {

using tarn::Diagnostic;
using tarn::DiagnosticList;
using tarn::Severity;

Diagnostic finding(std::string_view code, Severity severity, std::uint32_t line) {
    Diagnostic d;
    d.code = code;
    d.severity = severity;
    d.pos.line = line;
    d.message = std::string(code) + " " + std::to_string(line);
    return d;
}

TEST(Analysis, DiagnosticLinesWorstFirstInListOrder) {
    DiagnosticList list;
    const Severity cycle[] = {Severity::Warning, Severity::Error, Severity::Info};
    for (std::uint32_t i = 0; i < 120; ++i) list.push(finding("x.y", cycle[i % 3], i + 1));
    const auto lines = tarn::diagnostic_lines(list);
    ASSERT_EQ(lines.size(), 50u);
    for (std::size_t k = 0; k < 40; ++k) {
        EXPECT_EQ(lines[k].severity, "error");
        EXPECT_EQ(lines[k].line, 2 + 3 * k);
    }
    for (std::size_t k = 40; k < 50; ++k) {
        EXPECT_EQ(lines[k].severity, "warning");
        EXPECT_EQ(lines[k].line, 1 + 3 * (k - 40));
    }
}

TEST(Analysis, FatalIsListedAsError) {
    DiagnosticList list;
    Diagnostic d = finding("macro.internal", Severity::Fatal, 3);
    d.count = 4;
    d.also = {5, 9};
    list.push(d);
    list.push(finding("macro.other", Severity::Error, 1));
    const auto lines = tarn::diagnostic_lines(list);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (tarn::DiagnosticLine{"macro.internal 3", "macro.internal", "error", 3, 4, {5, 9}}));
    const auto counts = tarn::diagnostic_counts(list);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], (tarn::DiagnosticCount{"macro.internal", "error", 1}));
    EXPECT_EQ(tarn::severity_name(Severity::Ignored), "ignored");
}

TEST(Analysis, DiagnosticCountsInOrderOfFirstAppearance) {
    DiagnosticList list;
    list.push(finding("lex.b", Severity::Warning, 1));
    list.push(finding("lex.a", Severity::Warning, 2));
    list.push(finding("lex.a", Severity::Warning, 3));
    list.push(finding("lex.b", Severity::Error, 4));
    list.push(finding("lex.a", Severity::Fatal, 5));
    list.push(finding("lex.a", Severity::Error, 6));
    const std::vector<tarn::DiagnosticCount> expected = {
        {"lex.b", "warning", 1}, {"lex.a", "warning", 2}, {"lex.b", "error", 1}, {"lex.a", "error", 2}};
    EXPECT_EQ(tarn::diagnostic_counts(list), expected);
}

TEST(Analysis, FailedRun) {
    const tarn::Analysis a = tarn::Analysis::failed("message");
    EXPECT_EQ(a.text_report, "message");
    EXPECT_TRUE(a.html_report.empty());
    EXPECT_EQ(a.diagnostics.limit, 1000u);
    EXPECT_FALSE(a.breakdown.skip_envelope);
    EXPECT_EQ(a.breakdown.latest_class, tarn::TimeClass::NoClass);
}

}  // namespace
