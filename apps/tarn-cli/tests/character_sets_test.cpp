// Programs saved in a single-byte character set (Latin-1, Windows-1252), as
// shop posts and controls write their comments: every route reads them as
// the same text (ill-formed bytes become U+FFFD) and times them as the same
// programs saved as UTF-8. estimate, batch (its table and its CSV), watch
// (its rows and its CSV) and the engine handed the text a page decodes all
// agree.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "tarn/cli/batch_rows.hpp"
#include "tarn/cli/watch.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/session.hpp"

namespace tarn::cli {
// A namespace of its own: the tests are compiled as one unity source.
namespace character_sets {

namespace fs = std::filesystem;
using testing::run_words;
using testing::TempDir;

// The text in a single-byte character set: Latin-1, with the few
// Windows-1252 letters used here in 0x80-0x9F.
std::string single_byte(std::string_view utf8) {
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const DecodedChar c = decode_utf8(utf8, at);
        at += c.length;
        if (c.value == 0x20AC) {
            out.push_back('\x80');  // €
        } else if (c.value == 0x2013) {
            out.push_back('\x96');  // –
        } else {
            EXPECT_LT(c.value, 0x100u);
            out.push_back(static_cast<char>(c.value));
        }
    }
    return out;
}

struct Program {
    std::string name;  // its extension tells its controller
    std::string text;  // UTF-8
};

// One program of each dialect, with letters past ASCII in comments and one
// outside any comment, which the lexer names.
const Program kPrograms[] = {
    {"KONTUR.nc",
     "%\nO1000 (FRÄSEN AUßENKONTUR)\nG90 G21 G17\nT1 M6\nS3000 M3\nG0 X0 Y0 Z5.\n"
     "G1 Z-2. F200 (ZUSTELLUNG – 2 MM, 5 €)\nG1 X50. Y20. F600 °\nG0 Z50.\nM30\n%\n"},
    {"TASCHE.MPF",
     "; Fräsen der Außenkontur – Maß in mm\nG90 G71 G17\nT1 D1\nM6\nS3000 M3\nG0 X0 Y0 Z5\nG1 Z-2 F200\n"
     "G1 X50 Y20 F600 ; Länge ½\nG0 Z50 °\nM30\n"},
    {"NUT.H",
     "0 BEGIN PGM NUT MM\n1 ; Fräsen der Außenkontur\n2 TOOL CALL 1 Z S3000\n3 L Z+5 R0 FMAX M3\n"
     "4 L X+0 Y+0 R0 FMAX\n5 L Z-2 R0 F200\n6 L X+50 Y+20 R0 F600 ; Länge € – ok\n7 L Z+50 R0 FMAX °\n"
     "8 END PGM NUT MM\n"},
};

// What each route says about one folder of the programs, with the folder's
// path taken out.
struct Routes {
    std::vector<std::string> estimate;  // per program: status, total line and finding lines
    std::vector<std::string> totals;    // per program: status and total line
    std::string batch_table;
    std::string batch_csv;
    std::string watch_rows;
    std::string watch_csv;
    std::vector<double> engine_seconds;  // the engine handed each program's decoded text
    std::vector<std::vector<std::string>> engine_findings;  // "[code] message"
    std::vector<double> batch_seconds;
};

std::string without(std::string text, const std::string& folder) {
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
        text.erase(at, folder.size());
    }
    return text;
}

// The lines of a console estimate that say the total (with the status) and,
// when `findings`, those that say the findings.
std::string estimate_summary(const testing::RunResult& r, bool findings) {
    static const std::regex finding(R"(\[[a-z][a-z0-9.\-]*\])");
    std::string out = std::to_string(r.status) + "\n";
    for (const std::string& line : testing::lines_of(r.out)) {
        if (line.starts_with("預估總工時") || (findings && std::regex_search(line, finding))) out += line + "\n";
    }
    return out;
}

Routes routes_of(const std::string& folder, const Machine& machine) {
    Routes routes;
    for (const Program& p : kPrograms) {
        const testing::RunResult r = run_words({"estimate", folder + "/" + p.name});
        routes.estimate.push_back(without(estimate_summary(r, true), folder));
        routes.totals.push_back(estimate_summary(r, false));
    }
    const std::string csv = folder + ".batch.csv";
    const testing::RunResult batch = run_words({"batch", folder, "--csv", csv});
    EXPECT_EQ(batch.status, 0) << batch.out << batch.err;
    routes.batch_table = without(batch.out, folder);
    routes.batch_csv = without(testing::read_file(csv), folder);

    WatchPlan plan;
    plan.folder = folder;
    plan.extensions = {"nc", "mpf", "h"};
    plan.interval = 1;
    plan.csv_path = folder + ".watch.csv";
    routes.watch_rows = without(testing::watch_rows(plan, machine), folder);
    routes.watch_csv = without(testing::read_file(*plan.csv_path), folder);

    for (const Program& p : kPrograms) {
        const std::string path = folder + "/" + p.name;
        const std::string bytes = testing::read_file(path);
        const ControllerFamily family = program_family(ControllerFamily::None, std::span(&path, 1));
        Session engine;
        engine.set_machine(machine);
        engine.set_controller(family);
        // A page decodes the file's bytes as browsers do, then hands the text on.
        engine.estimate(decode_utf8_lossy(bytes), std::nullopt, {});
        routes.engine_seconds.push_back(engine.last_analysis()->total_seconds);
        std::vector<std::string> findings;
        for (const Diagnostic& d : engine.last_analysis()->diagnostics.records) {
            findings.push_back("[" + std::string(d.code) + "] " + d.message);
        }
        routes.engine_findings.push_back(std::move(findings));
        Session session;
        session.set_machine(machine);
        session.set_controller(family);
        routes.batch_seconds.push_back(analyse_program_file(path, session, std::nullopt).total_seconds);
    }
    return routes;
}

TEST(CharacterSets, SingleByteProgramsReadAlikeOnEveryRoute) {
    TempDir dir;
    const std::string latin = dir.path() + "/latin";
    const std::string utf8 = dir.path() + "/utf8";
    fs::create_directories(latin);
    fs::create_directories(utf8);
    for (const Program& p : kPrograms) {
        dir.write("latin/" + p.name, single_byte(p.text));
        dir.write("utf8/" + p.name, p.text);
        ASSERT_FALSE(is_valid_utf8(testing::read_file(latin + "/" + p.name))) << p.name;
    }
    const Machine machine = testing::three_axis();
    const Routes a = routes_of(latin, machine);
    const Routes b = routes_of(utf8, machine);

    // Nothing is refused, and every program is timed.
    EXPECT_EQ(a.batch_table.find("讀不到"), std::string::npos) << a.batch_table;
    EXPECT_EQ(a.watch_rows.find("分析失敗"), std::string::npos) << a.watch_rows;
    EXPECT_NE(a.batch_table.find("合計 3 支、"), std::string::npos) << a.batch_table;
    EXPECT_EQ(testing::lines_of(a.watch_csv).size(), 1 + std::size(kPrograms)) << a.watch_csv;
    for (std::size_t i = 0; i < std::size(kPrograms); ++i) {
        SCOPED_TRACE(kPrograms[i].name);
        EXPECT_GT(a.engine_seconds[i], 0.0);
        EXPECT_EQ(a.batch_seconds[i], a.engine_seconds[i]);
        EXPECT_EQ(b.engine_seconds[i], a.engine_seconds[i]);
        EXPECT_EQ(a.totals[i], b.totals[i]);
        // The console says each finding the engine makes of the text a page
        // hands it, in the same words: the letter it could not read is the
        // replacement character, never the raw byte.
        EXPECT_FALSE(a.engine_findings[i].empty());
        for (const std::string& finding : a.engine_findings[i]) {
            EXPECT_NE(a.estimate[i].find(finding), std::string::npos) << finding << "\n" << a.estimate[i];
        }
        EXPECT_EQ(a.estimate[i].find("0xB0"), std::string::npos) << a.estimate[i];
    }
    // The same totals and notes, row for row, in both character sets.
    EXPECT_EQ(a.batch_table, b.batch_table);
    EXPECT_EQ(a.batch_csv, b.batch_csv);
    EXPECT_EQ(a.watch_rows, b.watch_rows);
    EXPECT_EQ(a.watch_csv, b.watch_csv);
    // The batch and the watch write the same rows.
    EXPECT_EQ(testing::lines_of(a.watch_csv), testing::lines_of(a.batch_csv));
}

}  // namespace character_sets
}  // namespace tarn::cli
