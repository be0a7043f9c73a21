#pragma once
// Test support: runs a text through an expander and renders every block it
// hands out as one short line, "L3 N10 X10~ Y2=" (line, N, then each word
// with its value; "~" marks a number written without a point, "=" a value
// computed from an expression, "T'name'" a tool named by a text).

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/syntax_options.hpp"
#include "../src/expander_core.hpp"

namespace tarn::test {

inline std::string render_block(const ExpandedBlock& block, std::string_view text) {
    std::string out = "L" + format_uint(block.pos.line);
    if (block.block_skip) out += " /skip";
    if (block.n) out += " N" + format_shortest(*block.n);
    if (block.o) out += " O" + format_shortest(*block.o);
    for (const ExpandedWord& word : block.words) {
        out += ' ';
        out += word.letter;
        if (word.text) {
            out += "'" + std::string(word.text->view(text)) + "'";
            continue;
        }
        out += format_shortest(word.value);
        if (word.from_expression) {
            out += '=';
        } else if (!word.has_decimal_point) {
            out += '~';
        }
    }
    return out;
}

// Renders every block the expander hands out.
inline std::vector<std::string> drain(ExpanderCore& expander) {
    std::vector<std::string> lines;
    while (const ExpandedBlock* block = expander.next_block()) lines.push_back(render_block(*block, expander.text()));
    return lines;
}

struct Expansion {
    std::vector<std::string> lines;
    DiagnosticList diagnostics;
};

inline Expansion expand(std::string_view text, const SyntaxOptions& options = fanuc_syntax(),
                        ExpanderLimits limits = ExpanderLimits{}, Lang lang = Lang::En) {
    ExpanderCore expander(text, options, limits, lang);
    Expansion result;
    result.lines = drain(expander);
    result.diagnostics = std::move(expander).finish().first;
    return result;
}

// The codes of the findings, in order.
inline std::vector<std::string> codes(const DiagnosticList& list) {
    std::vector<std::string> out;
    for (const Diagnostic& d : list.records) out.emplace_back(d.code);
    return out;
}

// The findings with this code.
inline std::vector<const Diagnostic*> with_code(const DiagnosticList& list, std::string_view code) {
    std::vector<const Diagnostic*> out;
    for (const Diagnostic& d : list.records) {
        if (d.code == code) out.push_back(&d);
    }
    return out;
}

using Lines = std::vector<std::string>;
using Codes = std::vector<std::string>;

// One row of an expansion table: a text, the blocks it hands out and the
// codes of its findings, under the limits given.
struct ExpansionCase {
    const char* name;
    const char* text;
    Lines lines;
    Codes codes;
    ExpanderLimits limits{};
};

// Expands every row in one dialect and compares what it hands out and finds.
inline void expect_expansions(std::span<const ExpansionCase> cases, const SyntaxOptions& options = fanuc_syntax()) {
    for (const ExpansionCase& c : cases) {
        const Expansion run = expand(c.text, options, c.limits);
        EXPECT_EQ(run.lines, c.lines) << c.name;
        EXPECT_EQ(codes(run.diagnostics), c.codes) << c.name;
    }
}

// Limits that allow this many passes of a loop.
inline ExpanderLimits loops_of(std::uint32_t passes) {
    ExpanderLimits limits;
    limits.max_loop_iterations = passes;
    return limits;
}

}  // namespace tarn::test
