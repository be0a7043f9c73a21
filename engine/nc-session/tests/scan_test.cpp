// A scan reports the Requirements an estimate of the same program reports:
// same machine, dialect, syntax switches and file-map subprograms.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tarn/session/scan.hpp"
#include "tarn/session/session.hpp"

namespace tarn {
namespace {

struct ScanCase {
    ControllerFamily family;
    std::string_view file_map;
    std::string_view program;
};

TEST(ScanTest, AgreesWithTheEstimateOfTheSameProgram) {
    const ScanCase cases[] = {
        {ControllerFamily::Fanuc, "", "G54 G90 G0 X0 Y0\nT5 M6\nG43 H5 Z50\nS8000 M3\nG81 X10 Y10 Z-5 R2 F300\nG80\nG28 G91 Z0\nM30\n"},
        {ControllerFamily::Fanuc, "O0001.nc\t1\t4\nO1000.nc\t5\t3\n", "O0001\nG55 T5 M6\nM98 P1000\nM30\nO1000\nT7 M6 D2\nM99\n"},
        {ControllerFamily::Fanuc, "", "#1=3\nWHILE[#1GT0]DO1\nT#1 M6\n#1=#1-1\nEND1\nM30\n"},
        {ControllerFamily::Siemens, "", "G56\nT=\"SF12\"\nM6\nD2\nG1 X10 F1000\nM30\n"},
        {ControllerFamily::Heidenhain, "", "BEGIN PGM A MM\nTOOL CALL 3 Z S4000\nL X+10 Y+5 R0 FMAX\nEND PGM A MM\n"},
        {ControllerFamily::Fanuc, "", ""},
    };
    for (const ScanCase& c : cases) {
        Session session;
        session.set_controller(c.family);
        ASSERT_TRUE(session.set_file_map(c.file_map).ok());
        // The scan runs before the estimate, while the session has no analysis yet, so an equal
        // result cannot come from reading a stored one.
        const Requirements scanned = scan_requirements(session, c.program);
        session.estimate(c.program, std::nullopt, RunOutputs{});
        ASSERT_TRUE(session.last_analysis().has_value());
        EXPECT_EQ(scanned, session.last_analysis()->requirements) << c.program;
    }
}

TEST(ScanTest, FileMapSubprogramsAreFound) {
    Session session;
    ASSERT_TRUE(session.set_file_map("O0001.nc\t1\t4\nO1000.nc\t5\t3\n").ok());
    const Requirements r = scan_requirements(session, "O0001\nT5 M6\nM98 P1000\nM30\nO1000\nT7 M6\nM99\n");
    EXPECT_EQ(r.tools, (std::vector<std::uint32_t>{5, 7}));
}

}  // namespace
}  // namespace tarn
