// Robustness: random programs built from the words of every dialect run
// through expander and interpreter on machines with and without a joint
// chain. Nothing may crash, and every record must be sound.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "interp_fixture.hpp"
#include "tarn/core/numbers.hpp"

namespace tarn {
namespace {

struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 11);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

std::string random_program(Random& rng, ControllerFamily family) {
    static const char* const fanuc_words[] = {"G0", "G1", "G2", "G3", "G4", "G17", "G18", "G19", "G20", "G21",
                                              "G28", "G29", "G30", "G41", "G43", "G49", "G52", "G53", "G54",
                                              "G55", "G68", "G69", "G68.2", "G53.1", "G43.4", "G43.5", "G73",
                                              "G81", "G83", "G84", "G80", "G90", "G91", "G92", "G93", "G94",
                                              "G95", "G96", "G97", "G98", "G99", "G15", "G16", "G33", "M3",
                                              "M6", "M19", "M8", "G5", "G9"};
    static const char* const named_words[] = {"CT", "CIP", "TRANS", "ATRANS", "ROT", "AROT", "SCALE", "MIRROR",
                                              "TRAORI", "SOFT", "BRISK", "FLIN", "FCUB", "G64", "CYCLE81(10,0,2,-5)",
                                              "MCALL CYCLE83(10,0,2,-9,,-3)", "MCALL", "I1=5", "J1=5", "K1=0"};
    static const char letters[] = {'X', 'Y', 'Z', 'A', 'B', 'C', 'I', 'J', 'K', 'R', 'F', 'S', 'T', 'P', 'Q', 'H', 'D', 'L'};
    std::string text;
    for (int line = 0; line < 60; ++line) {
        const std::uint32_t words = 1 + rng.below(5);
        for (std::uint32_t w = 0; w < words; ++w) {
            if (w) text += ' ';
            const std::uint32_t pick = rng.below(10);
            if (pick < 3) {
                text += fanuc_words[rng.below(std::size(fanuc_words))];
            } else if (pick < 4 && family == ControllerFamily::Siemens) {
                text += named_words[rng.below(std::size(named_words))];
            } else {
                text += letters[rng.below(std::size(letters))];
                const double value = (static_cast<double>(rng.below(401)) - 200.0) / (rng.below(2) ? 10.0 : 1.0);
                text += format_shortest(value);
                if (rng.below(3) == 0) text += '.';
            }
        }
        text += '\n';
    }
    return text;
}

void check(const test::Run& r, const std::string& program) {
    for (const MotionRecord& m : r.motions) {
        ASSERT_TRUE(std::isfinite(m.length) && m.length >= 0.0) << program;
        ASSERT_FALSE(std::isnan(m.feed)) << program;
        ASSERT_GE(m.feed, 0.0) << program;
        for (std::size_t i = 0; i < kAxisValueCount; ++i) ASSERT_FALSE(std::isnan(m.end[i])) << program;
    }
    for (const MachineEvent& e : r.events) ASSERT_TRUE(e.duration >= 0.0) << program;
}

TEST(Sweep, RandomProgramsRunSoundly) {
    Random rng;
    Machine machines[2] = {test::machine_xyz(), test::machine_xyz()};
    machines[1].axes.push_back(test::rotary_axis('B'));
    machines[1].axes.push_back(test::rotary_axis('C'));
    Kinematics chain;
    Joint x, y, z, b, c;
    x.motion = LinearJoint{0, {1, 0, 0}};
    y.motion = LinearJoint{1, {0, 1, 0}};
    z.motion = LinearJoint{2, {0, 0, 1}};
    c.motion = RotaryJoint{4, {0, 0, 1}, {0, 0, 0}};
    b.motion = RotaryJoint{3, {0, 1, 0}, {0, 0, 0}};
    chain.joints = {x, y, z, c, b};
    machines[1].kinematics = chain;
    machines[1].setup.work_offsets[0] = test::values(-100, -100, -200);
    machines[1].setup.reference_points[0] = test::values(0, 0, 0);
    machines[1].setup.tool_lengths = {ToolLength{1, 50.0}};

    for (int round = 0; round < 30; ++round) {
        for (const ControllerFamily family :
             {ControllerFamily::Fanuc, ControllerFamily::Siemens, ControllerFamily::Heidenhain}) {
            const std::string program = random_program(rng, family);
            for (const Machine& machine : machines) check(test::run(program, machine, family), program);
        }
    }
}

}  // namespace
}  // namespace tarn
