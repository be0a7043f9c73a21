// Siemens, HEIDENHAIN and Fanuc programs saved under generic extensions
// (.nc, .NC, .txt, .tap, none) with LF, CR LF or CR-only line ends, side by
// side in one folder: every route reads each in the controller its text
// tells (a main program with no sign of its own, in the one the PROC files it
// calls tell), with no --controller, and gives the totals and findings the
// same programs give under their own extensions (.MPF, .SPF, .H, .nc) with LF.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "tarn/cli/batch_rows.hpp"
#include "tarn/cli/watch.hpp"
#include "tarn/session/session.hpp"
#include "tarn/test/program_sets.hpp"
#include "tarn/test/sign_forms.hpp"

namespace tarn::cli {
// A namespace of its own: the tests are compiled as one unity source.
namespace file_controller {

namespace fs = std::filesystem;
using testing::run_words;
using testing::TempDir;

// The text of file `i` of the set whose main program calls PROC files.
std::string proc_form_text(std::size_t i) {
    for (const test::SignForm& form : test::sign_forms()) {
        if (form.label == "main calling PROC files") return form.files.at(i).text;
    }
    return {};
}

struct Program {
    std::string stem;
    std::string own_extension;  // the one that tells its controller
    std::string text;           // LF line ends
};

const Program kPrograms[] = {
    {"FAN", ".nc",
     "%\nO1234 (POCKET)\nG17 G90 G54\nT1 M6\nS3000 M3\nG0 X0 Y0 Z5.\nG1 Z-2. F200\nX100. F500\nY50.\nG2 X50. "
     "Y100. R50.\nG0 Z50.\nM30\n%\n"},
    {"HEI", ".H",
     "0 BEGIN PGM HEI MM\n1 BLK FORM 0.1 Z X+0 Y+0 Z-20\n2 BLK FORM 0.2 X+100 Y+100 Z+0\n"
     "3 * - ROUGHING\n4 TOOL CALL 1 Z S3000\n5 L Z+50 R0 FMAX M3\n6 L X+0 Y+0 FMAX\n7 L Z-2 F200\n"
     "8 L X+100 F500\n9 L Y+50\n10 L X+0\n11 L Z+50 FMAX\n12 END PGM HEI MM\n"},
    {"SIE", ".MPF",
     "; 840D job\nG17 G90 G54\nT=\"MILL10\" D1 M6\nMSG(\"roughing\")\nS3000 M3\nG0 X0 Y0 Z5\nG1 Z-2 F200\n"
     "X100 F500\nY50\nG2 X50 Y100 I-50 J0\nG0 Z50\nM30\n"},
    // No comment, no message, no tool name: only words no Fanuc program
    // holds (a parameter assigned, a cycle called with its arguments, polar
    // moves) tell its controller.
    {"SIB", ".MPF",
     "G17 G90 G54 G71\nT1 D1 M6\nS3000 M3 F200\nG0 X0 Y0 Z5\nR1=30\nMCALL CYCLE81(5,0,2,-5)\nX=R1 Y0\nX0 Y=R1\n"
     "MCALL\nG111 X0 Y0\nG0 AP=45 RP=R1\nG1 Z-2\nG0 Z50\nM30\n"},
    // Comment lines after ';' and words every dialect writes.
    {"SSC", ".MPF",
     "; 840D job\n; roughing\nG17 G90 G54\nT1 D1 M6\nS3000 M3\nG0 X0 Y0 Z5\nG1 Z-2 F200\nX100 F500\nY50\nG0 Z50\n"
     "M30\n"},
    // The lines a shop writes before BEGIN PGM.
    {"HSC", ".H",
     "%\n; header\n; SETUP: VISE\n0 BEGIN PGM HSC MM\n1 TOOL CALL 1 Z S3000\n2 L Z+5 R0 FMAX M3\n3 L X+0 Y+0 FMAX\n"
     "4 L Z-2 F200\n5 L X+100 F500\n6 L Z+50 FMAX\n7 END PGM HSC MM\n"},
    // Its first Siemens sign past the first 64 KB.
    {"SFA", ".MPF", [] {
         std::string text = "G17 G90 G54\nT1 D1 M6\nS3000 M3 F2000\nG0 X0 Y0 Z5\nG1 Z-2\n";
         for (int i = 0; i < 5000; ++i) text += "G1 X10 Y10\nG1 X0 Y0\n";
         return text + "R1=30\nG0 Z=R1\nM30\n";
     }()},
    // Hole positions written as assignments, ended by RET: a program alone.
    {"XEQ", ".SPF", "G0 X=10 Y=10\nX=20 Y=10\nX=30 Y=20\nRET\n"},
    // A main program with no sign of its own calling PROC files by name
    // (test::sign_forms), and those files: read beside them, it is Siemens's.
    {"MAIN", ".MPF", proc_form_text(0)},
    {"POCKET1", ".SPF", proc_form_text(1)},
    {"DRILLS", ".SPF", proc_form_text(2)},
};
// The programs above that are estimated as one set, the main program first.
const std::string_view kSetStems[] = {"MAIN", "POCKET1", "DRILLS"};

std::string with_line_ends(std::string_view text, std::string_view end) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += end;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// `text` with the folder and every program's extension taken out, runs of
// blanks made one (a table's columns follow its names' widths).
std::string neutral(std::string text, const std::string& folder, const std::vector<std::string>& extensions) {
    const auto erase_all = [&](const std::string& what) {
        if (what.empty()) return;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
            text.erase(at, what.size());
        }
    };
    erase_all(folder + "/");
    for (const Program& p : kPrograms) {
        for (const std::string& extension : extensions) {
            const std::string named = p.stem + extension;
            for (std::size_t at = text.find(named); at != std::string::npos; at = text.find(named, at + 1)) {
                text.erase(at + p.stem.size(), extension.size());
            }
        }
    }
    static const std::regex blanks(" +");
    return std::regex_replace(text, blanks, " ");
}

struct Routes {
    std::vector<std::string> estimate;  // per program: status, total and finding lines
    std::string batch_table;
    std::string batch_csv;
    std::string watch_rows;
    std::string watch_csv;
};

std::string estimate_summary(const testing::RunResult& r) {
    static const std::regex finding(R"(\[[a-z][a-z0-9.\-]*\])");
    std::string out = std::to_string(r.status) + "\n";
    for (const std::string& line : testing::lines_of(r.out)) {
        if (line.starts_with("預估總工時") || std::regex_search(line, finding)) out += line + "\n";
    }
    return out;
}

// `extensions[i]` is the extension of kPrograms[i] in `folder`.
Routes routes_of(const std::string& folder, const std::vector<std::string>& extensions, const Machine& machine) {
    Routes routes;
    std::vector<std::string> words = {"batch"};
    std::vector<std::string> set = {"estimate"};
    for (std::size_t i = 0; i < std::size(kPrograms); ++i) {
        const std::string path = folder + "/" + kPrograms[i].stem + extensions[i];
        if (std::find(std::begin(kSetStems), std::end(kSetStems), kPrograms[i].stem) != std::end(kSetStems)) {
            set.push_back(path);
        } else {
            routes.estimate.push_back(neutral(estimate_summary(run_words({"estimate", path})), folder, extensions));
        }
        words.push_back(path);
    }
    routes.estimate.push_back(neutral(estimate_summary(run_words(set)), folder, extensions));
    const std::string csv = folder + ".batch.csv";
    words.insert(words.end(), {"--csv", csv});
    const testing::RunResult batch = run_words(words);
    EXPECT_EQ(batch.status, 0) << batch.out << batch.err;
    routes.batch_table = neutral(batch.out, folder, extensions);
    routes.batch_csv = neutral(testing::read_file(csv), folder, extensions);

    if (!extensions[0].empty()) {
        WatchPlan plan;
        plan.folder = folder;
        for (const std::string& extension : extensions) plan.extensions.push_back(extension.substr(1));
        plan.interval = 1;
        plan.csv_path = folder + ".watch.csv";
        routes.watch_rows = neutral(testing::watch_rows(plan, machine), folder, extensions);
        routes.watch_csv = neutral(testing::read_file(*plan.csv_path), folder, extensions);
    }
    return routes;
}

TEST(FileController, GenericExtensionsAndLineEndsReadAlikeOnEveryRoute) {
    TempDir dir;
    const Machine machine = testing::three_axis();
    std::vector<std::string> own;
    fs::create_directories(dir.path() + "/own");
    for (const Program& p : kPrograms) {
        dir.write("own/" + p.stem + p.own_extension, p.text);
        own.push_back(p.own_extension);
    }
    const Routes expected = routes_of(dir.path() + "/own", own, machine);
    for (const std::string& lines : expected.estimate) {
        EXPECT_TRUE(lines.starts_with("0\n預估總工時")) << lines;
    }
    EXPECT_NE(expected.batch_table.find("合計 11 支"), std::string::npos) << expected.batch_table;

    struct LineEnd {
        std::string_view name;
        std::string_view end;
    };
    const LineEnd kLineEnds[] = {{"lf", "\n"}, {"crlf", "\r\n"}, {"cr", "\r"}};
    const std::string kExtensions[] = {".nc", ".NC", ".txt", ".tap", ""};
    for (std::size_t e = 0; e < std::size(kLineEnds); ++e) {
        const LineEnd& line_end = kLineEnds[e];
        for (std::size_t x = 0; x < std::size(kExtensions); ++x) {
            const std::string& extension = kExtensions[x];
            // The sanitizer build reads every extension once and every line
            // end at least once, on every route (the same reading code as
            // the whole table, which the optimised build runs).
            if (test::sanitized_build && x % std::size(kLineEnds) != e) continue;
            const std::string name = std::string(line_end.name) + (extension.empty() ? "-none" : extension);
            SCOPED_TRACE(name);
            fs::create_directories(dir.path() + "/" + name);
            for (const Program& p : kPrograms) {
                dir.write(name + "/" + p.stem + extension, with_line_ends(p.text, line_end.end));
            }
            const std::vector<std::string> extensions(std::size(kPrograms), extension);
            const Routes got = routes_of(dir.path() + "/" + name, extensions, machine);
            EXPECT_EQ(got.estimate, expected.estimate);
            EXPECT_EQ(got.batch_table, expected.batch_table);
            EXPECT_EQ(got.batch_csv, expected.batch_csv);
            if (!extension.empty()) {
                EXPECT_EQ(got.watch_rows, expected.watch_rows);
                EXPECT_EQ(got.watch_csv, expected.watch_csv);
            }
        }
    }
}

// A file without program words (empty, NULs, binary bytes) is said so on
// every route: estimate fails naming it; batch and watch give it a row with
// the reason and no time, left out of the sum.
TEST(FileController, FileWithoutProgramWordsIsNoProgramOnEveryRoute) {
    TempDir dir;
    fs::create_directories(dir.path() + "/in");
    dir.write("in/A.nc", std::string(kPrograms[0].text));
    dir.write("in/EMPTY.nc", "");
    dir.write("in/NULS.nc", std::string(64, '\0'));
    dir.write("in/BINARY.nc", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
    for (const char* name : {"EMPTY.nc", "NULS.nc", "BINARY.nc"}) {
        SCOPED_TRACE(name);
        const testing::RunResult r = run_words({"estimate", dir.path() + "/in/" + name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(name) + " 不是 NC 程式（裡面沒有任何程式字）—— 沒有讀進去\n");
        EXPECT_EQ(r.out, "");
    }
    const testing::RunResult alone = run_words({"estimate", dir.path() + "/in/A.nc"});
    const testing::RunResult batch = run_words({"batch", dir.path() + "/in"});
    EXPECT_EQ(batch.status, 0);
    // The sum is the one program's time.
    const std::regex time_of(R"(預估總工時 +(\d+ 分 \d+ 秒))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(alone.out, m, time_of)) << alone.out;
    EXPECT_NE(batch.out.find("合計 1 支、" + m[1].str() + "（另有 3 支無法分析）"), std::string::npos) << batch.out;
    WatchPlan plan;
    plan.folder = dir.path() + "/in";
    plan.extensions = {"nc"};
    plan.interval = 1;
    plan.csv_path = dir.path() + "/watch.csv";  // with it, files already there get rows
    const std::string watched = testing::watch_rows(plan, testing::three_axis());
    for (const char* name : {"EMPTY.nc", "NULS.nc", "BINARY.nc"}) {
        const std::string reason = std::string(name) + " 不是 NC 程式（裡面沒有任何程式字）";
        EXPECT_NE(batch.out.find(reason), std::string::npos) << batch.out;
        EXPECT_NE(watched.find(reason), std::string::npos) << watched;
    }
}

// A main program of G words and names, whose names are PROC programs of the
// files beside it, is a Siemens program under any extension: the set under
// .nc or .txt estimates as under .MPF and .SPF.
TEST(FileController, MainCallingProcFilesByNameIsSiemensUnderAnyExtension) {
    struct File {
        std::string stem;
        std::string own_extension;
        std::string text;
    };
    const File files[] = {
        {"MAIN", ".MPF", "G17 G90 G54\nT1 D1 M6\nS3000 M3\nG0 X0 Y0 Z5\nPOCKET1\nDRILLS\nG0 Z50\nM30\n"},
        {"POCKET1", ".SPF", "PROC POCKET1\nG1 Z-2 F200\nG1 X100 F500\nG1 Y50\nG0 Z5\nRET\n"},
        {"DRILLS", ".SPF", "PROC DRILLS\nG0 X10 Y10\nG1 Z-5 F100\nG0 Z5\nRET\n"},
    };
    TempDir dir;
    const auto estimate_of = [&](const std::string& folder, const std::vector<std::string>& extensions) {
        fs::create_directories(dir.path() + "/" + folder);
        std::vector<std::string> words = {"estimate"};
        for (std::size_t i = 0; i < std::size(files); ++i) {
            const std::string name = folder + "/" + files[i].stem + extensions[i];
            dir.write(name, files[i].text);
            words.push_back(dir.path() + "/" + name);
        }
        const testing::RunResult r = run_words(words);
        std::string out = estimate_summary(r);
        // The files' names aside.
        for (std::size_t i = 0; i < std::size(files); ++i) {
            const std::string named = files[i].stem + extensions[i];
            for (std::size_t at = out.find(named); at != std::string::npos; at = out.find(named, at + 1)) {
                out.erase(at + files[i].stem.size(), extensions[i].size());
            }
        }
        return out;
    };
    const std::string expected = estimate_of("own", {".MPF", ".SPF", ".SPF"});
    EXPECT_TRUE(expected.starts_with("0\n預估總工時")) << expected;
    EXPECT_EQ(expected.find("[set."), std::string::npos) << expected;
    for (const std::string extension : {".nc", ".txt", ".NC"}) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(estimate_of("generic" + extension, {extension, extension, extension}), expected);
    }
    // The main alone under .nc, its subprograms under their own extensions.
    EXPECT_EQ(estimate_of("mixed", {".nc", ".SPF", ".SPF"}), expected);
}

}  // namespace file_controller
}  // namespace tarn::cli
