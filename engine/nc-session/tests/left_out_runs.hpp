#pragma once
// Short programs of each dialect around a line under test, and one run of a
// program with every finding's message collected: what the checks of what a
// run leaves out share.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "session_fixture.hpp"
#include "tarn/session/session.hpp"

namespace tarn::testing {

inline constexpr std::string_view kFanucHead = "O1000\nG90 G17 G21\nT1 M6\nS3000 M3\nG0 X0. Y0.\nG43 H1 Z50.\n";
inline constexpr std::string_view kFanucCut = "G1 Z-5. F300.\nX100. F800.\nY100.\nG0 Z50.\n";
inline constexpr std::string_view kSiemensHead = "G17 G90 G54\nT1 D1\nM6\nS3000 M3\nG0 X0 Y0 Z50\n";
inline constexpr std::string_view kSiemensCut = "G1 Z-5 F300\nX100 F800\nY100\nG0 Z50\n";
inline constexpr std::string_view kHeidenhainHead =
    "0 BEGIN PGM POCK MM\n1 TOOL CALL 5 Z S4000 F800\n2 L Z+100 R0 FMAX M3\n";

struct Outcome {
    Analysis analysis;
    std::string all_messages;
};

inline Outcome run_text(ControllerFamily family, const std::string& text) {
    Session s;
    EXPECT_TRUE(s.set_machine(fixture_machine()).ok());
    s.set_controller(family);
    s.estimate(text, std::nullopt, RunOutputs{.html = true});
    Outcome run{*s.last_analysis(), {}};
    for (const Diagnostic& d : run.analysis.diagnostics.records) run.all_messages += d.message + "\n";
    return run;
}

inline bool has_code(const Analysis& a, std::string_view code) {
    return std::any_of(a.diagnostics.records.begin(), a.diagnostics.records.end(),
                       [&](const Diagnostic& d) { return d.code == code; });
}

}  // namespace tarn::testing
