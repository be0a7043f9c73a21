// Runs a few engine computations inside WebAssembly and prints one line per
// check; run-wasi.mjs compares the output with the expected answer.

#include <cstdio>
#include <string>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/dialect.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/core/numbers.hpp"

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
    std::printf("%s\n", failures == 0 ? "SELFCHECK OK" : "SELFCHECK FAILED");
    return failures == 0 ? 0 : 1;
}
