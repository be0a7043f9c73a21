// Runs a few engine computations inside WebAssembly and prints one line per
// check; run-wasi.mjs compares the output with the expected answer.

#include <cstdio>
#include <string>

#include "tarn/core/diagnostics.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/lex/lexer.hpp"
#include "tarn/macro/expander.hpp"
#include "tarn/parse/parser.hpp"
#include "tarn/session/pipeline.hpp"
#include "tarn/session/session.hpp"

namespace {

int failures = 0;

void check(const char* name, const std::string& got, const std::string& expected) {
    const bool ok = got == expected;
    if (!ok) ++failures;
    std::printf("%s %s: %s\n", ok ? "ok" : "FAIL", name, got.c_str());
}

}  // namespace

int main() {
    using namespace tarn;
    static constexpr LocalizedText text{"第 {n} 行", "line {n}", "{n} 行目"};
    check("render_message", render_message(Lang::En, text, {{"n", "12"}}), "line 12");
    check("render_message_ja", render_message(static_cast<Lang>(9), text, {{"n", "3"}}), "3 行目");
    check("parse_decimal", format_shortest(parse_decimal("0.1").value_or(-1) * 3), "0.30000000000000004");
    check("format_shortest", format_shortest(1e21), "1000000000000000000000");
    DiagnosticList list(Lang::ZhHant);
    static constexpr MessageDef def{"lex.check", Severity::Warning, text};
    list.report(def, SourcePos{0, 1, 4, 0}, {{"n", "4"}});
    check("diagnostic_line", list.records.empty() ? std::string("(no record)") : diagnostic_line(list.records[0]),
          "L4 warning [lex.check] 第 4 行");
    const Dialect fanuc = fanuc_dialect();
    const auto g1 = find_g_code(fanuc, g_code_key(1.0));
    const bool g1_linear = g1 && g1->tag == CodeCommandTag::Motion && g1->as_motion() == MotionMode::Linear;
    check("dialect_lookup",
          format_uint(g_code_key(54.1)) + (g1_linear ? " G1=Linear" : " G1=?") +
              (find_m_code(fanuc, 8).tag == MFunctionTag::Auxiliary ? " M8=Auxiliary" : " M8=?"),
          "5410 G1=Linear M8=Auxiliary");

    // The default machine: composed from its template, read back.
    const auto machine = compose_template("3axis");
    check("compose_template", machine.ok() ? machine->id + " axes=" + format_uint(machine->axes.size()) : machine.error().message,
          "3axis+general axes=3");

    // A macro loop, expanded: the Z depth of the last pass.
    const std::string loop =
        "#1=0\nWHILE [#1 LT 3] DO1\n#1=#1+1\nG1 Z[-2*#1] F300\nEND1\nM30\n";
    Expander expander(loop, fanuc_syntax());
    std::string depths;
    while (const ExpandedBlock* block = expander.next_block()) {
        for (const ExpandedWord& word : block->words) {
            if (word.letter == 'Z') depths += format_shortest(word.value) + " ";
        }
    }
    auto [expand_diagnostics, dprnt] = std::move(expander).finish();
    check("expand_loop", depths + "findings=" + format_uint(expand_diagnostics.records.size()), "-2 -4 -6 findings=0");

    // Deep nesting must not exhaust the WebAssembly stack: the parser caps it
    // with one finding and goes on.
    std::string deep = "#1=";
    deep.append(100000, '[');
    deep += "1";
    deep.append(100000, ']');
    deep += "\nG1 X1\n";
    Parser parser(deep, fanuc_syntax());
    std::size_t blocks = 0;
    while (parser.next_block() != nullptr) ++blocks;
    const DiagnosticList parse_diagnostics = parser.finish();
    bool too_deep = false;
    for (const Diagnostic& d : parse_diagnostics.records) too_deep = too_deep || d.code == "parse.expression-too-deep";
    check("deep_nesting", format_uint(blocks) + (too_deep ? " blocks, capped" : " blocks, not capped"), "2 blocks, capped");

    // Random bytes lex to the end under each dialect's switches.
    std::uint32_t seed = 12345u;
    std::string noise(20000, '\0');
    for (char& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    std::size_t tokens = 0;
    for (const SyntaxOptions& options : {fanuc_syntax(), siemens_syntax(), heidenhain_syntax()}) {
        Lexer lexer(noise, options);
        while (const auto token = lexer.next_token()) {
            if (token->end > noise.size() || token->start > token->end) tokens = 0;
            ++tokens;
        }
    }
    check("lex_noise", tokens > 0 ? "ok" : "bad span", "ok");

    // Line counts of texts longer than the stretches they are counted in:
    // lines of every length up to 300 bytes beside bytes that differ from a
    // line feed in one bit, and a text of line feeds only.
    std::string lines;
    std::uint64_t feeds = 0;
    for (std::size_t length = 0; lines.size() < 300000; length = (length + 1) % 300) {
        lines.append(length, length % 2 == 0 ? '\x8A' : '\x0B');
        lines += '\n';
        ++feeds;
    }
    lines += "G1";
    const std::string only_feeds(200000, '\n');
    check("count_lines", format_uint(count_lines(lines)) + " " + format_uint(count_lines(only_feeds)),
          format_uint(feeds + 1) + " 200000");

    // One whole estimate on the default machine, with the toolpath: the same
    // seconds as on the host.
    Session session;
    session.estimate("G90 G21 G94\nG1 X10. F600\nG0 Z-5.\nT2 M06\nM30\n", std::nullopt, RunOutputs{true, false, false});
    check("estimate",
          format_shortest(session.last_analysis()->total_seconds) +
              " samples=" + format_uint(session.last_analysis()->trajectory.size() / TRAJECTORY_STRIDE),
          "7.235200047193288 samples=7");

    std::printf("%s\n", failures == 0 ? "SELFCHECK OK" : "SELFCHECK FAILED");
    return failures == 0 ? 0 : 1;
}
