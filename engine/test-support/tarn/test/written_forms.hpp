#pragma once
// A job timed against the same job written another way: its total, and its
// findings (code, severity, count and text, in order) with their lines; and
// every bundled sample of a dialect against itself rewritten.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/session/session.hpp"
#include "tarn/test/program_sets.hpp"

namespace tarn::test {

struct Outcome {
    double seconds = -1.0;
    std::vector<std::string> findings;  // code, severity, count and text of each, in order
    std::vector<std::uint32_t> lines;   // the line of each
};

inline Outcome outcome_of(const Analysis& analysis) {
    Outcome out;
    out.seconds = analysis.total_seconds;
    for (const Diagnostic& d : analysis.diagnostics.records) {
        out.findings.push_back(std::string(d.code) + " " + std::to_string(static_cast<int>(d.severity)) + " x" +
                               std::to_string(d.count) + " " + d.message);
        out.lines.push_back(d.pos.line);
    }
    return out;
}

inline Outcome estimate(const std::string& text, ControllerFamily family) {
    Session session;
    session.set_controller(family);
    session.estimate(text, std::nullopt, RunOutputs{});
    return outcome_of(*session.last_analysis());
}

// The findings one to a line, for a failure's message.
inline std::string joined(const std::vector<std::string>& findings) {
    std::string out;
    for (const std::string& f : findings) out += f + "\n";
    return out;
}

// Some finding of `outcome` has the code.
inline bool has_code(const Outcome& outcome, std::string_view code) {
    for (const std::string& f : outcome.findings) {
        if (f.starts_with(std::string(code) + " ")) return true;
    }
    return false;
}

// Both outcomes alike; the lines too unless the variant moved them.
inline void expect_same(const Outcome& variant, const Outcome& original, bool same_lines, double tolerance = 1e-9) {
    EXPECT_NEAR(variant.seconds, original.seconds, tolerance);
    EXPECT_EQ(variant.findings, original.findings);
    if (same_lines) {
        EXPECT_EQ(variant.lines, original.lines);
    }
}

// Every bundled sample of `family`, written as `rewrite` writes it, times and
// reads as the sample itself (its lines too when `same_lines`). Answers how
// many samples there were.
inline std::size_t expect_samples_alike(ControllerFamily family,
                                        const std::function<std::string(const std::string&)>& rewrite,
                                        bool same_lines = true) {
    std::size_t samples = 0;
    for (const SetSample& sample : load_set_samples()) {
        if (sample.family != family) continue;
        ++samples;
        SCOPED_TRACE(sample.name);
        const Outcome original = estimate(sample.text, sample.family);
        EXPECT_GT(original.seconds, 0.0);
        expect_same(estimate(rewrite(sample.text), sample.family), original, same_lines);
    }
    return samples;
}

}  // namespace tarn::test
