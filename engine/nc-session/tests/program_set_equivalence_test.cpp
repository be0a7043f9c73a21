// A job cut into a main program and subprogram files must time exactly like
// the uncut program: every bundled sample is cut at plain stretches of
// motion, in its own dialect and call forms, the pieces named and ordered
// in every way a user might, with and without their end words, some with a
// byte-order mark or CR LF line ends, the main ended by M30, M02, M2 or
// (HEIDENHAIN) END PGM alone. Operations jobs of several samples of mixed
// dialects, some sharing a subprogram file, give each operation's row as
// that operation alone with the files it calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tarn/session/controller.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/session.hpp"
#include "tarn/test/program_sets.hpp"

namespace tarn {
namespace {

using test::CutSet;
using test::OperationsJob;
using test::Piece;

ProgramSet set_of(const std::vector<Piece>& files) {
    std::vector<std::string> names;
    for (const Piece& file : files) names.push_back(file.name);
    const ControllerFamily family = program_family(ControllerFamily::None, names);
    ProgramSet set(family);
    for (const Piece& file : files) set.add(file.name, file.text, file_family(ControllerFamily::None, file.name, file.text, family));
    return set;
}

struct Outcome {
    double seconds = 0.0;
    bool errors = false;
    std::set<std::string> codes;
};

Outcome run(const std::vector<Piece>& files, std::vector<ProgramSetRow>* rows = nullptr) {
    ProgramSet set = set_of(files);
    const ProgramSetMode mode = set.arrange(std::nullopt, std::nullopt);
    Session session;
    session.set_controller(set.family());
    const Result<ProgramSetRun> result = set.run(session, mode, std::nullopt, RunOutputs{});
    EXPECT_TRUE(result.ok());
    Outcome out;
    if (!result.ok()) return out;
    const Analysis& analysis = *session.last_analysis();
    out.seconds = analysis.total_seconds;
    out.errors = analysis.error_count > 0;
    for (const Diagnostic& d : analysis.diagnostics.records) out.codes.insert(std::string(d.code));
    if (rows) *rows = result->rows;
    return out;
}

TEST(ProgramSetEquivalence, CutSamplesTimeAsTheWhole) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    ASSERT_EQ(samples.size(), 20u);
    const std::vector<CutSet> sets = test::cut_sets(samples, 20261215, 8);
    // Every dialect's samples have stretches to cut.
    EXPECT_GE(sets.size(), 100u);
    std::map<std::string, Outcome> wholes;  // per uncut text
    for (const CutSet& set : sets) {
        SCOPED_TRACE(set.label);
        auto whole = wholes.find(set.whole.text);
        if (whole == wholes.end()) whole = wholes.emplace(set.whole.text, run({set.whole})).first;
        const Outcome pieces = run(set.files);
        EXPECT_NEAR(pieces.seconds, whole->second.seconds, 1e-3);
        EXPECT_EQ(pieces.errors, whole->second.errors);
        for (const std::string& code : pieces.codes) EXPECT_TRUE(whole->second.codes.count(code)) << code;
    }
    // The mains end in more ways than as written.
    EXPECT_GE(wholes.size(), 2 * samples.size());
}

TEST(ProgramSetEquivalence, EachOperationAsAlone) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    ASSERT_EQ(samples.size(), 20u);
    std::size_t shared = 0;
    for (const OperationsJob& job : test::operations_jobs(samples, 918273, 10)) {
        SCOPED_TRACE(job.label);
        shared += job.shares ? 1 : 0;
        std::vector<ProgramSetRow> rows;
        const Outcome together = run(job.files, &rows);
        ASSERT_EQ(rows.size(), job.operations.size());
        double sum = 0.0;
        for (const std::vector<Piece>& operation : job.operations) {
            const Outcome alone = run(operation);
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const ProgramSetRow& r) { return r.name == operation.front().name; });
            ASSERT_NE(row, rows.end()) << operation.front().name;
            EXPECT_NEAR(row->seconds, alone.seconds, 1e-3) << operation.front().name;
            EXPECT_EQ(row->errors, alone.errors) << operation.front().name;
            sum += alone.seconds;
        }
        EXPECT_NEAR(together.seconds, sum, 1e-3);
    }
    // Some jobs share a subprogram file between two operations.
    EXPECT_GE(shared, 3u);
}

}  // namespace
}  // namespace tarn
