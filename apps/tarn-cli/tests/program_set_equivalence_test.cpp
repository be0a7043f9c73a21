// `tarn estimate FILES...` times a job cut into files as the uncut program,
// and the operations of a job as each alone with the files it calls: a
// seeded few of the sets of the small samples that the engine's own
// equivalence test runs, written to a folder and named on the command line,
// one file of each set named a second time (the same path, a ./ spelling or
// a symbolic link).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/test/program_sets.hpp"

namespace tarn::cli {
// A namespace of its own: the tests are compiled as one unity source.
namespace equivalent_sets {

using testing::read_file;
using testing::run_words;
using testing::TempDir;
using test::Piece;

struct Outcome {
    int status = -1;
    double seconds = -1.0;
    std::vector<double> operations;  // every total the workbook gives after the first: each operation's among them
    std::set<std::string> codes;
    std::string first_line;
};

// The run of the files, read back from the workbook it writes: the total in
// seconds and the codes of its findings.
Outcome run(const std::string& folder, const std::vector<std::string>& paths) {
    const std::string workbook = folder + "/out.xlsx";
    std::vector<std::string> words{"estimate"};
    words.insert(words.end(), paths.begin(), paths.end());
    words.insert(words.end(), {"--xlsx", workbook});
    const testing::RunResult r = run_words(words);
    Outcome out;
    out.status = r.status;
    out.first_line = testing::lines_of(r.out).empty() ? std::string() : testing::lines_of(r.out).front();
    // The workbook is stored, not compressed: its sheets read as they are.
    const std::string book = read_file(workbook);
    std::filesystem::remove(workbook);
    const std::size_t label = book.find("預估總工時</t>");
    const std::size_t value = book.find("<v>", label);
    EXPECT_NE(label, std::string::npos) << r.out << r.err;
    if (label == std::string::npos || value == std::string::npos) return out;
    const auto number_at = [&](std::size_t at) {
        const std::size_t end = book.find('<', at + 3);
        return parse_decimal(std::string_view(book).substr(at + 3, end - at - 3)).value_or(-1.0);
    };
    out.seconds = number_at(value);
    // Each operation's sheet gives its total the same way.
    for (std::size_t at = book.find("預估總工時</t>", label + 1); at != std::string::npos;
         at = book.find("預估總工時</t>", at + 1)) {
        const std::size_t own = book.find("<v>", at);
        if (own != std::string::npos) out.operations.push_back(number_at(own));
    }
    static const std::regex finding(R"((warning|error) \[([a-z][a-z0-9.\-]*)\])");
    for (auto it = std::sregex_iterator(book.begin(), book.end(), finding); it != std::sregex_iterator(); ++it) {
        // What the set says about its files is no finding of the program.
        const std::string code = (*it)[2].str();
        if (code.starts_with("set.") || code == "macro.program-in-several-files") continue;
        out.codes.insert(code);
    }
    return out;
}

TEST(ConsoleProgramSets, CutSamplesTimeAsTheWholeWithAFileNamedTwice) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    ASSERT_EQ(samples.size(), 20u);
    const TempDir dir;
    std::set<ControllerFamily> families;
    std::map<std::string, Outcome> wholes;  // per uncut text
    std::size_t k = 0;
    for (const test::CutSet& set : test::front_end_sets(samples, 92)) {
        families.insert(set.sample->family);
        ++k;
        const std::string folder = dir.path() + "/set" + std::to_string(k);
        auto known = wholes.find(set.whole.text);
        if (known == wholes.end()) {
            known = wholes.emplace(set.whole.text, run(folder + "-whole", test::write_set(folder + "-whole", {set.whole}))).first;
        }
        const Outcome& whole = known->second;
        std::vector<std::string> paths = test::write_set(folder, set.files);
        // One file named again: the same path, another spelling, a link.
        const std::string spelling = test::name_again(paths, folder, set.files, k, 7);
        SCOPED_TRACE(set.label + "+ " + spelling);
        const Outcome pieces = run(folder, paths);
        EXPECT_EQ(pieces.status, whole.status);
        EXPECT_NEAR(pieces.seconds, whole.seconds, 1e-3);
        for (const std::string& code : pieces.codes) EXPECT_TRUE(test::whole_has_finding(whole.codes, code)) << code;
        EXPECT_NE(pieces.first_line.find("只讀一次"), std::string::npos) << pieces.first_line;
    }
    EXPECT_EQ(families.size(), 3u) << "every dialect";
}

TEST(ConsoleProgramSets, EachOperationAsAlone) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    const TempDir dir;
    std::size_t k = 0;
    for (const test::OperationsJob& job : test::subsample(test::operations_jobs(samples, 918273, 10), 3, 92)) {
        ++k;
        SCOPED_TRACE(job.label);
        const std::string folder = dir.path() + "/job" + std::to_string(k);
        const Outcome together = run(folder, test::write_set(folder, job.files));
        EXPECT_EQ(together.status, 0);
        ASSERT_GE(together.operations.size(), job.operations.size());
        std::vector<double> rows = together.operations;
        double sum = 0.0;
        for (std::size_t i = 0; i < job.operations.size(); ++i) {
            const std::string alone = folder + "-op" + std::to_string(i);
            const double seconds = run(alone, test::write_set(alone, job.operations[i])).seconds;
            sum += seconds;
            // An operation's sheet gives the time it takes alone.
            const auto row = std::find_if(rows.begin(), rows.end(), [&](double r) { return std::abs(r - seconds) <= 1e-3; });
            EXPECT_NE(row, rows.end()) << job.operations[i].front().name << " " << seconds;
            if (row != rows.end()) rows.erase(row);
        }
        EXPECT_NEAR(together.seconds, sum, 1e-3 * static_cast<double>(job.operations.size()));
    }
}

}  // namespace equivalent_sets
}  // namespace tarn::cli
