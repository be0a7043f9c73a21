// The whole estimate over any program: expander, interpreter, segments,
// planner, accumulation and the reports.
//
// The first byte picks the controller family (its two low bits), the
// built-in machine (the next four bits), whether the toolpath is recorded
// (bit 6) and whether the run is made twice (bit 7). The second byte asks for
// the HTML report (bit 0), the workbook (bit 1) and a several-operation run
// whose programs are the text's pieces between form feeds (bit 2). The rest
// is the program.
//
// Every run ends with an Analysis whose figures are finite, non-negative
// numbers of seconds that add up; a second run of the same program gives the
// same report.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/session/session.hpp"

using namespace tarn;

namespace {

// The built-in machines, read once for the whole fuzzing run.
const std::vector<Machine>& machines() {
    static const std::vector<Machine> all = [] {
        std::vector<Machine> list;
        for (const Template& t : templates()) {
            ConfigResult<Machine> machine = template_machine(t.id, Lang::En);
            if (machine) list.push_back(std::move(machine).value());
        }
        return list;
    }();
    return all;
}

// The pieces of the text between form feeds.
std::vector<std::string_view> operations_of(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\f', start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

void run(Session& session, std::string_view text, bool several, RunOutputs outputs) {
    if (several) {
        const std::vector<std::string_view> pieces = operations_of(text);
        session.analyze_ops(pieces, std::nullopt, outputs);
    } else {
        session.estimate(text, std::nullopt, outputs);
    }
}

// The same figure: a run whose clock left the range of whole seconds has
// NaN for its times, and NaN is the same figure as NaN.
bool same_seconds(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ProgramInput input = fuzz::program_input(data, size);
    const std::uint8_t options = input.text.empty() ? 0 : static_cast<std::uint8_t>(input.text[0]);
    const std::string_view text = input.text.empty() ? input.text : input.text.substr(1);
    const std::vector<Machine>& builtin = machines();
    TARN_FUZZ_CHECK(!builtin.empty());

    Session session;
    session.set_lang(Lang::En);
    session.set_controller(input.family);
    session.set_machine(builtin[(input.choice & 0x0Fu) % builtin.size()]);
    RunOutputs outputs;
    outputs.trajectory = (input.choice & 0x10u) != 0;
    outputs.html = (options & 0x1u) != 0;
    outputs.xlsx = (options & 0x2u) != 0;
    const bool several = (options & 0x4u) != 0;
    run(session, text, several, outputs);

    TARN_FUZZ_CHECK(session.last_analysis().has_value());
    const Analysis& analysis = *session.last_analysis();
    // A run whose clock left the range of whole seconds has no figures (NaN),
    // and says so with its error finding.
    if (analysis.time_out_of_range) {
        TARN_FUZZ_CHECK(analysis.error_count > 0);
    } else {
        for (double seconds : {analysis.total_seconds, analysis.cut_seconds, analysis.rapid_seconds,
                               analysis.idle_seconds, analysis.ideal_seconds}) {
            TARN_FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0.0);
        }
        for (double seconds : analysis.limit_seconds) TARN_FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0.0);
        TARN_FUZZ_CHECK(analysis.total_seconds == (analysis.cut_seconds + analysis.rapid_seconds) + analysis.idle_seconds);
    }
    TARN_FUZZ_CHECK(analysis.trajectory.size() % TRAJECTORY_STRIDE == 0);
    TARN_FUZZ_CHECK(analysis.diagnostic_lines.size() <= kMaxDiagnosticLines);
    if (!several || !text.empty()) TARN_FUZZ_CHECK(!analysis.text_report.empty());
    if (outputs.html && !analysis.text_report.empty()) TARN_FUZZ_CHECK(!analysis.html_report.empty());

    if ((input.choice & 0x20u) != 0) {
        // The engine keeps nothing between runs but what the Session holds.
        const std::string report = analysis.text_report;
        const std::string html = analysis.html_report;
        const double total = analysis.total_seconds;
        const bool out_of_range = analysis.time_out_of_range;
        const std::size_t points = analysis.trajectory.size();
        run(session, text, several, outputs);
        TARN_FUZZ_CHECK(session.last_analysis()->text_report == report);
        TARN_FUZZ_CHECK(session.last_analysis()->html_report == html);
        TARN_FUZZ_CHECK(session.last_analysis()->time_out_of_range == out_of_range);
        TARN_FUZZ_CHECK(same_seconds(session.last_analysis()->total_seconds, total));
        TARN_FUZZ_CHECK(session.last_analysis()->trajectory.size() == points);
    }
    return 0;
}
