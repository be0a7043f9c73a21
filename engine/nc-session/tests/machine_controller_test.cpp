// A machine file's controller word: the three families, their longer words,
// empty or absent are taken; any other word is said where the machine is
// read and in the warnings of a run, which times as with no word at all.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session_fixture.hpp"
#include "tarn/session/machine_controller.hpp"
#include "tarn/session/program_set.hpp"

namespace tarn {
namespace {

using testing::contains;
using testing::fixture_machine;
using testing::FixtureValues;

FixtureValues with_controller_word(const std::string& word) {
    FixtureValues values;
    values.controller = word;
    return values;
}

struct MachineWordCase {
    std::string written;                   // as the file writes it; empty: no controller key
    std::optional<ControllerFamily> reads;  // the family it selects; none: the Session's stays
    bool named;                            // the word is said
};

const MachineWordCase kMachineControllerWords[] = {
    {"", std::nullopt, false},
    {"fanuc", ControllerFamily::Fanuc, false},
    {"siemens", ControllerFamily::Siemens, false},
    {"heidenhain", ControllerFamily::Heidenhain, false},
    {"FANUC", ControllerFamily::Fanuc, false},  // stored in lower case
    {"fanuc-mill", ControllerFamily::Fanuc, false},
    {"siemens-840dsl", ControllerFamily::Siemens, false},
    {"siemens-840dsl-mill", ControllerFamily::Siemens, false},
    {"heidenhain-tnc640-mill", ControllerFamily::Heidenhain, false},
    {"tnc640", ControllerFamily::Heidenhain, false},
    {"itnc530", ControllerFamily::Heidenhain, false},
    {"sinumerik", std::nullopt, true},
    {"Sinumerik-840D", std::nullopt, true},
    {"mazak", std::nullopt, true},
    {"fanuc-30i-mill", std::nullopt, true},
    {" fanuc", std::nullopt, true},
};

const std::string kMachineControllerProgram = "G90 G21 G17\nT1 M6\nG0 X0 Y0 Z5\nG1 X100 F600\nG1 Y50\nM30\n";

TEST(MachineController, WordsTakenOrNamed) {
    for (const MachineWordCase& c : kMachineControllerWords) {
        SCOPED_TRACE(c.written);
        for (const ControllerFamily session_family : {ControllerFamily::Fanuc, ControllerFamily::Heidenhain}) {
            Session s;
            s.set_controller(session_family);
            ASSERT_TRUE(s.set_machine(fixture_machine(with_controller_word(c.written))).ok());
            const std::string& word = s.machine()->controller;
            EXPECT_EQ(s.controller(), c.reads.value_or(session_family));
            EXPECT_EQ(unknown_machine_controller(word), c.named);
            const std::optional<std::string> warning = machine_controller_warning(word, s.controller(), Lang::ZhHant);
            EXPECT_EQ(warning.has_value(), c.named);
            if (!warning) continue;
            // The word as stored, the words allowed and the controller used.
            EXPECT_TRUE(contains(*warning, "controller「" + word + "」")) << *warning;
            EXPECT_TRUE(contains(*warning, "fanuc、siemens、heidenhain 或留空")) << *warning;
            EXPECT_TRUE(contains(*warning, std::string("這次改用 ") + std::string(family_key(session_family))))
                << *warning;
            EXPECT_EQ(machine_controller_warning_unread(word, Lang::En).has_value(), c.named);
            const std::optional<std::string> unset = machine_controller_warning_unread(word, Lang::En);
            ASSERT_TRUE(unset.has_value());
            EXPECT_TRUE(contains(*unset, "as if the file named no controller")) << *unset;
        }
    }
}

// A run on a machine whose word is named warns once, and times and finds
// what the same machine without the word gives.
TEST(MachineController, RunWarnsOnceAndTimesAsWithoutTheWord) {
    Session plain;
    ASSERT_TRUE(plain.set_machine(fixture_machine()).ok());
    const Analysis expected = testing::run(plain, kMachineControllerProgram, RunOutputs{false, true, false});
    for (const MachineWordCase& c : kMachineControllerWords) {
        if (c.reads) continue;  // a word that selects a family reads other words
        SCOPED_TRACE(c.written);
        Session s;
        ASSERT_TRUE(s.set_machine(fixture_machine(with_controller_word(c.written))).ok());
        const Analysis& a = testing::run(s, kMachineControllerProgram, RunOutputs{false, true, false});
        EXPECT_EQ(a.total_seconds, expected.total_seconds);
        EXPECT_EQ(a.error_count, expected.error_count);
        std::size_t said = 0;
        for (const Diagnostic& d : a.diagnostics.records) said += d.code == kUnknownMachineControllerCode ? 1 : 0;
        EXPECT_EQ(said, c.named ? 1u : 0u);
        EXPECT_EQ(a.warning_count, expected.warning_count + said);
        if (!c.named) continue;
        EXPECT_TRUE(contains(a.text_report, "L1 warning [machine.unknown-controller] 機台設定檔的 controller「")) << a.text_report;
        EXPECT_TRUE(contains(a.html_report, "machine.unknown-controller"));
    }
}

// Several operations, and a main program with its subprogram file: said
// once, whatever the number of runs behind the result.
TEST(MachineController, SetsWarnOnce) {
    for (const ProgramSetMode mode : {ProgramSetMode::Operations, ProgramSetMode::Program}) {
        Session s;
        ASSERT_TRUE(s.set_machine(fixture_machine(with_controller_word("mazak"))).ok());
        ProgramSet set(s.controller());
        if (mode == ProgramSetMode::Operations) {
            set.add("op10.nc", kMachineControllerProgram);
            set.add("op20.nc", kMachineControllerProgram);
        } else {
            set.add("main.nc", "G0 X0 Y0\nM98 P1000\nM30\n");
            set.add("O1000.nc", "O1000\nG1 X50 F500\nM99\n");
        }
        ASSERT_TRUE(set.run(s, mode, std::nullopt, RunOutputs{}).ok());
        std::size_t said = 0;
        for (const Diagnostic& d : s.last_analysis()->diagnostics.records) {
            said += d.code == kUnknownMachineControllerCode ? 1 : 0;
        }
        EXPECT_EQ(said, 1u);
    }
}

TEST(MachineController, LongOrControlWordsShownShort) {
    const std::string long_word(200, 'x');
    const std::optional<std::string> warning = machine_controller_warning(long_word + "\n\x01", ControllerFamily::Fanuc, Lang::Ja);
    ASSERT_TRUE(warning.has_value());
    EXPECT_TRUE(contains(*warning, std::string(40, 'x') + "…」")) << *warning;
    EXPECT_FALSE(contains(*warning, std::string(41, 'x')));
    const std::optional<std::string> control = machine_controller_warning("a\tb\xFF", ControllerFamily::Siemens, Lang::En);
    ASSERT_TRUE(control.has_value());
    EXPECT_TRUE(contains(*control, "\"a?b\xEF\xBF\xBD\"")) << *control;
    EXPECT_TRUE(contains(*control, "read as siemens instead")) << *control;
}

}  // namespace
}  // namespace tarn
