// estimate_seconds keeps a run's blocks and times them again on machines
// that differ only in what the planner reads: every total must be the one a
// fresh Session finds, whichever machines, controllers, languages and file
// maps came before.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/session/session.hpp"

namespace tarn {
namespace {

Machine template_machine() {
    // Parsed once, then returned by value, so a caller can change its copy without altering the
    // machine the next caller gets.
    static const Machine machine = parse_machine(compose_template_text("3axis").value()).value();
    return machine;
}

struct Variant {
    const char* name;
    // Edits the machine in place. The caller hands it a new copy of the template each time, so
    // changes do not add up: "cut accel again" gives 0.5 times the template's value, not 0.5 times
    // 1.7.
    std::function<void(Machine&)> change;
};

// Machines the fits write one after another: most change only what the
// planner reads; some change what the interpreter reads too.
const std::vector<Variant>& variants() {
    // Positions matter: the first test picks entries 0, 1 and 6 (template, cut accel, rapid speed)
    // by index, so insert new entries at the end or adjust those numbers.
    static const std::vector<Variant> list = {
        {"template", [](Machine&) {}},
        {"cut accel", [](Machine& m) { for (Axis& a : m.axes) a.cut_accel *= 1.7; }},
        {"corner step", [](Machine& m) { m.motion_models[0].corner_axis_velocity_delta *= 0.2; }},
        {"settling", [](Machine& m) { m.motion_models.back().in_position_time = 0.08; }},
        {"look-ahead and block time",
         [](Machine& m) {
             m.motion_models[0].lookahead_blocks = 3;
             m.motion_models[0].block_processing_time = 0.004;
         }},
        {"axis corner step", [](Machine& m) { m.axes[0].corner_velocity_delta = 500.0; }},
        {"rapid speed", [](Machine& m) { for (Axis& a : m.axes) a.rapid_velocity *= 0.6; }},
        {"tool change", [](Machine& m) { m.non_cutting.tool_change = 9.0; }},
        {"cut accel again", [](Machine& m) { for (Axis& a : m.axes) a.cut_accel *= 0.5; }},
    };
    return list;
}

// The reference value: a Session made for this one call has nothing from an earlier run to reuse.
// Any setting that can affect the total must be passed in here as well as set on the kept Session,
// or the two would time different inputs.
double fresh_total(const Machine& machine, ControllerFamily family, const std::string& text, const FileMap& files = {},
                   Lang lang = Lang::ZhHant) {
    Session fresh;
    fresh.set_machine(machine);
    fresh.set_controller(family);
    fresh.set_lang(lang);
    if (!files.empty()) fresh.set_file_map(files);
    return fresh.estimate_seconds(text);
}

struct Program {
    const char* name;
    ControllerFamily family;
    std::string text;
};

const std::vector<Program>& programs() {
    // The loops are sized on purpose. The WHILE program makes 1500 passes of two moves, 3000 in
    // all, to exceed what a run keeps; shortening it could lose that case. The Siemens loop jumps
    // back while R1 is below 6, so it makes six passes with X from 0 to 50.
    static const std::vector<Program> list = {
        {"exact-stop squares through a subprogram", ControllerFamily::Fanuc,
         "%\nO5101\n#500 = 200\n#501 = #500\nG21 G17 G40 G49 G80 G94\nG91 G61\nG01 F12000.\nM98 P5111 L8\nG90 G64\n"
         "M30\n%\nO5111\nG01 X#501\nG01 Y#501\nG01 X-#501\nG01 Y-#501\nM99\n%\n"},
        {"tool change, spindle, dwell, drilling, reference return", ControllerFamily::Fanuc,
         "%\nO1000\nG21 G90 G17 G54\nT1 M06\nS8000 M03\nG00 X0 Y0\nG43 H1 Z50.\nG01 Z2. F3000.\n"
         "G01 X80. Y0 F2500.\nX80. Y60.\nX0 Y60.\nX0 Y0\nG04 P500\nG81 X20. Y20. Z-10. R2. F300.\nX40.\nX60.\n"
         "G80\nG91 G28 Z0.\nM30\n%\n"},
        {"arcs made on demand", ControllerFamily::Fanuc,
         "%\nO2000\nG21 G90 G17\nG00 X0 Y0\nG01 X50. F2000.\nG02 X50. Y0 I-25. J0\nG03 X0 Y0 R25.\nM30\n%\n"},
        {"more moves than a run keeps", ControllerFamily::Fanuc,
         "%\nO3000\nG21 G91 G01 F3000.\n#1 = 0\nWHILE [#1 LT 1500] DO1\nX1.\nY1.\n#1 = #1 + 1\nEND1\nM30\n%\n"},
        {"Siemens loop", ControllerFamily::Siemens,
         "R1=0\nG90 G64 G01 F3000\nMARK:\nX=R1*10 Y50\nY0\nR1=R1+1\nIF R1<6 GOTOB MARK\nM30\n"},
    };
    return list;
}

TEST(KeptRuns, EveryTotalIsAFreshSessionsOnEveryMachineInTurn) {
    for (const Program& program : programs()) {
        // One Session lives through the whole sequence of machines for a program; making it inside
        // the inner loop would leave nothing kept to test.
        Session kept;
        kept.set_controller(program.family);
        // Each machine three times (seen, kept, timed from what was kept),
        // then back to the first of them.
        std::vector<std::size_t> order;
        // Nine variants three times each make 27 runs, and the five below bring it to 32 for each
        // program.
        for (std::size_t v = 0; v < variants().size(); ++v) order.insert(order.end(), {v, v, v});
        // Alternates the template with two others, one run each, so a result kept for one machine
        // and wrongly used for the next shows up at once.
        order.insert(order.end(), {0, 1, 0, 6, 0});
        for (const std::size_t v : order) {
            Machine machine = template_machine();
            variants()[v].change(machine);
            kept.set_machine(machine);
            const double expected = fresh_total(machine, program.family, program.text);
            // Without this, two totals of zero would agree and the comparison below would prove
            // nothing.
            EXPECT_GT(expected, 0.0) << program.name;
            // Exact equality of doubles, with no tolerance: timing from kept blocks has to give
            // the very same value as a full run, so even a changed order of summing may fail here.
            EXPECT_EQ(kept.estimate_seconds(program.text), expected) << program.name << ", " << variants()[v].name;
        }
    }
}

TEST(KeptRuns, AnotherControllerLanguageOrFileMapReadsTheTextAgain) {
    const Machine machine = template_machine();
    Machine quicker = machine;
    for (Axis& a : quicker.axes) a.cut_accel *= 2.0;
    // A main program and the subprogram it calls, joined; the file map
    // names the subprogram's file as the call does, or otherwise (the call
    // finds nothing to run).
    const std::string text = "G91 G01 F1000\nSUB1\nM30\nG01 X100\nY100\nM17\n";
    const FileMap runs_sub = {{.name = "MAIN.MPF", .start_line = 1, .lines = 3},
                              {.name = "SUB1.SPF", .start_line = 4, .lines = 3}};
    FileMap skips_sub = runs_sub;
    skips_sub[1].name = "SUB9.SPF";
    // Proves that the file map alone changes the total. If both maps gave the same time, a kept
    // run wrongly reused under the other map would go unnoticed.
    ASSERT_NE(fresh_total(machine, ControllerFamily::Siemens, text, runs_sub),
              fresh_total(machine, ControllerFamily::Siemens, text, skips_sub));

    Session kept;
    // Sets all four inputs on the same kept Session before timing, so each call below moves it
    // from the previous combination to a new one.
    const auto check = [&](const Machine& m, ControllerFamily family, const FileMap& files, Lang lang) {
        kept.set_machine(m);
        kept.set_controller(family);
        kept.set_file_map(files);
        kept.set_lang(lang);
        // Three runs for the same reason as in the test above: the later ones can draw on what the
        // earlier ones kept.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(kept.estimate_seconds(text), fresh_total(m, family, text, files, lang));
        }
    };
    // Each call swaps the machine and at least one of map, controller and language. The third
    // returns to the first combination after a different one has run in between.
    check(machine, ControllerFamily::Siemens, runs_sub, Lang::ZhHant);
    check(quicker, ControllerFamily::Siemens, skips_sub, Lang::ZhHant);
    check(machine, ControllerFamily::Siemens, runs_sub, Lang::ZhHant);
    check(quicker, ControllerFamily::Fanuc, runs_sub, Lang::ZhHant);
    check(machine, ControllerFamily::Siemens, runs_sub, Lang::En);
    check(quicker, ControllerFamily::Siemens, skips_sub, Lang::Ja);
}

}  // namespace
}  // namespace tarn
