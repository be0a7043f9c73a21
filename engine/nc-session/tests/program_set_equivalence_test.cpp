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
    std::set<std::string> set_codes;
    std::vector<Diagnostic> findings;
    FileMap files;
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
    // What the set says about its files is no finding of the program.
    for (const Diagnostic& d : analysis.diagnostics.records) {
        if (d.code.starts_with("set.") || d.code == "macro.program-in-several-files") {
            out.set_codes.insert(std::string(d.code));
        } else {
            out.codes.insert(std::string(d.code));
        }
    }
    out.findings = analysis.diagnostics.records;
    out.files = std::vector<FileMapEntry>(session.file_map().begin(), session.file_map().end());
    if (rows) *rows = result->rows;
    return out;
}

TEST(ProgramSetEquivalence, CutSamplesTimeAsTheWhole) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    ASSERT_EQ(samples.size(), 20u);
    const std::vector<CutSet> sets = test::cut_sets(samples, 20261215, test::engine_cuts_per_sample);
    // Every dialect's samples have stretches to cut.
    EXPECT_GE(sets.size(), 12u * test::engine_cuts_per_sample);
    std::map<std::string, Outcome> wholes;  // per uncut text
    std::size_t strays = 0;
    std::size_t called_strays = 0;  // of them, files the main calls from another controller
    for (const CutSet& set : sets) {
        SCOPED_TRACE(set.label);
        auto whole = wholes.find(set.whole.text);
        if (whole == wholes.end()) whole = wholes.emplace(set.whole.text, run({set.whole})).first;
        const Outcome pieces = run(set.files);
        EXPECT_NEAR(pieces.seconds, whole->second.seconds, 1e-3);
        EXPECT_EQ(pieces.errors, whole->second.errors);
        // A call that reaches a file of the set written for another
        // controller is said as such.
        const bool calls_other = pieces.codes.count("macro.program-other-controller") > 0;
        for (const std::string& code : pieces.codes) {
            EXPECT_TRUE(test::whole_has_finding(whole->second.codes, code)) << code << "\n" << [&] {
                std::string found;
                for (const Diagnostic& d : pieces.findings) {
                    if (d.code == code) found += d.message + " L" + std::to_string(d.pos.line) + "\n";
                }
                return found;
            }();
        }
        // A stray file is named, as no program or with its time alone; one
        // called from another controller's program as such (its call is the
        // machining left out).
        const bool stray = std::any_of(set.files.begin(), set.files.end(), [](const Piece& p) {
            return p.name == "setup.txt" || p.name.starts_with("POCKET9") || p.name.starts_with("O9001");
        });
        const bool called_stray = set.whole.text.find("POCKET9") != std::string::npos;
        EXPECT_EQ(calls_other, called_stray && std::any_of(set.files.begin(), set.files.end(), [](const Piece& p) {
                                   return p.name.starts_with("POCKET9");
                               }));
        if (called_stray) {
            EXPECT_EQ(pieces.set_codes.count("set.called-in-other-controller"), 1u);
            EXPECT_EQ(pieces.set_codes.count("set.file-not-called"), 0u);
            const auto note = std::find_if(pieces.findings.begin(), pieces.findings.end(), [](const Diagnostic& d) {
                return d.code == "set.called-in-other-controller";
            });
            if (note != pieces.findings.end()) {
                EXPECT_EQ(note->left_out, LeftOut::None);  // the call counts where it stands
                EXPECT_NE(note->message.find("POCKET9."), std::string::npos) << note->message;
            }
        } else if (stray) {
            EXPECT_TRUE(pieces.set_codes.count("set.file-not-called") + pieces.set_codes.count("set.not-a-program") > 0);
        }
        strays += stray ? 1 : 0;
        called_strays += called_stray ? 1 : 0;
    }
    EXPECT_GE(strays, 10u);
    EXPECT_GE(called_strays, 4u);
    // The mains end in more ways than as written.
    EXPECT_GT(wholes.size(), samples.size());
}

// Subprograms that jump to labels the main program also has (a shared end
// label, a shared loop label), by every dialect's jumps and label calls,
// in files of their own or as O sections and PROCs of the main's file,
// time as the same job with every label its own: a jump searches only the
// program that is running.
TEST(ProgramSetEquivalence, JumpsStayInTheirProgram) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    std::vector<test::SetSample> small;
    for (const test::SetSample& sample : samples) {
        if (sample.text.size() <= 20000) small.push_back(sample);
    }
    const std::vector<test::LabelSet> sets = test::label_sets(small, 4242, test::sanitized_build ? 2 : 4);
    std::map<ControllerFamily, int> single;
    std::map<ControllerFamily, int> files;
    for (const test::LabelSet& set : sets) {
        SCOPED_TRACE(set.label + "\n" + test::describe_files(set.unique));
        const Outcome clashing = run(set.clashing);
        const Outcome unique = run(set.unique);
        EXPECT_NEAR(clashing.seconds, unique.seconds, 1e-3);
        EXPECT_EQ(clashing.errors, unique.errors);
        EXPECT_EQ(clashing.codes, unique.codes);
        // The jumps themselves are found: nothing stops the run short.
        for (const std::string code : {"macro.label-not-found", "macro.jump-target-not-found",
                                       "macro.call-depth-limit", "macro.iteration-limit"}) {
            EXPECT_EQ(unique.codes.count(code), 0u) << code;
        }
        ++(set.single_file ? single : files)[set.sample->family];
    }
    for (const ControllerFamily family : {ControllerFamily::Fanuc, ControllerFamily::Siemens, ControllerFamily::Heidenhain}) {
        EXPECT_GE(files[family], 3) << static_cast<int>(family);
    }
    EXPECT_GE(single[ControllerFamily::Fanuc], 3);
    EXPECT_GE(single[ControllerFamily::Siemens], 3);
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

// A subprogram file written in another dialect, under a name that does not
// tell its controller, in a set of files of one: where its text signs its
// controller, it is not read in the caller's words and the call is named as
// left out; where it does not and errors fall on most of its lines
// (HEIDENHAIN lines read as G-code), the dialect hint names that file, at
// its first line, and no other file; under HEIDENHAIN, where G-code lines
// read without errors, the file's missing BEGIN PGM is named at its first
// line instead.
TEST(ProgramSetEquivalence, AFileOfAnotherDialectIsNamed) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    // Four or more plain lines of each dialect's samples: the bodies written in it.
    std::map<ControllerFamily, std::vector<std::string>> bodies;
    for (const test::SetSample& sample : samples) {
        const std::vector<std::string> lines = test::set_lines_of(sample.text);
        for (std::size_t i = 1; i + 4 < lines.size(); ++i) {
            bool plain = true;
            for (std::size_t j = i; j < i + 4 && plain; ++j) plain = test::plain_line(lines[j], sample.family, true);
            if (!plain) continue;
            bodies[sample.family].push_back(lines[i] + "\n" + lines[i + 1] + "\n" + lines[i + 2] + "\n" + lines[i + 3] + "\n");
            i += 3;
        }
    }
    // HEIDENHAIN lines read as G-code, G-code read as HEIDENHAIN.
    const std::pair<ControllerFamily, ControllerFamily> pairs[] = {
        {ControllerFamily::Fanuc, ControllerFamily::Heidenhain},
        {ControllerFamily::Siemens, ControllerFamily::Heidenhain},
        {ControllerFamily::Heidenhain, ControllerFamily::Fanuc},
        {ControllerFamily::Heidenhain, ControllerFamily::Siemens},
    };
    std::mt19937 random(4711);
    std::size_t tried = 0;
    std::size_t named = 0;  // of them, files in G-code sets
    std::size_t signed_other = 0;  // files whose text signs another controller
    for (const CutSet& set : test::small_sets(test::cut_sets(samples, 20261215, 2), 20000)) {
        for (const auto& [family, written] : pairs) {
            if (set.sample->family != family || bodies[written].empty()) continue;
            // The main program and the files it calls, no stray file.
            std::vector<Piece> files = set.files;
            std::erase_if(files, [&](const Piece& p) { return p.call.empty() && p.name != set.sample->name; });
            const auto sub = std::find_if(files.begin(), files.end(), [](const Piece& p) { return !p.call.empty(); });
            ASSERT_NE(sub, files.end());
            // A Fanuc file reached by its O word alone is no longer called
            // once its text is another dialect's: it is named as not called.
            if (family == ControllerFamily::Fanuc && sub->name.starts_with("part")) continue;
            const auto main = std::find_if(files.begin(), files.end(), [](const Piece& p) { return p.call.empty(); });
            // The file's name without its extension, which calls reach it by.
            std::string name = sub->name.substr(0, sub->name.find('.'));
            if (family == ControllerFamily::Siemens && name.starts_with("_N_")) name = name.substr(3, name.size() - 7);
            if (family == ControllerFamily::Heidenhain) {
                std::string& text = main->text;
                const std::size_t at = text.find("CALL PGM " + sub->name);
                ASSERT_NE(at, std::string::npos);
                text.replace(at, 9 + sub->name.size(), "CALL PGM " + name);
            }
            sub->name = name;
            sub->text = bodies[written][random() % bodies[written].size()];
            SCOPED_TRACE(test::describe_files(files) + "\n" + sub->text);
            ++tried;
            const Outcome out = run(files);
            std::vector<const Diagnostic*> hints;
            for (const Diagnostic& d : out.findings) {
                if (d.code.starts_with("dialect.")) hints.push_back(&d);
            }
            const auto entry = std::find_if(out.files.begin(), out.files.end(),
                                            [&](const FileMapEntry& e) { return e.name == name; });
            ASSERT_NE(entry, out.files.end());
            // A text that signs its own controller is read in it, never in
            // the caller's words: the call is named as machining left out.
            const auto other = std::find_if(out.findings.begin(), out.findings.end(), [](const Diagnostic& d) {
                return d.code == "set.called-in-other-controller";
            });
            if (other != out.findings.end()) {
                ++signed_other;
                EXPECT_TRUE(hints.empty());
                EXPECT_EQ(other->pos.line, entry->start_line);
                EXPECT_EQ(other->message.find(name + " "), 0u) << other->message;
                continue;
            }
            if (family == ControllerFamily::Heidenhain) {
                EXPECT_TRUE(hints.empty());
                const auto bare = std::find_if(out.findings.begin(), out.findings.end(), [](const Diagnostic& d) {
                    return d.code == "interp.no-begin-pgm";
                });
                ASSERT_NE(bare, out.findings.end());
                EXPECT_EQ(bare->pos.line, entry->start_line);
                continue;
            }
            ++named;
            ASSERT_EQ(hints.size(), 1u);
            EXPECT_NE(hints[0]->message.find(name + " "), std::string::npos) << hints[0]->message;
            EXPECT_EQ(hints[0]->pos.line, entry->start_line);
        }
    }
    EXPECT_GE(tried, 10u);
    EXPECT_GE(named + signed_other, 5u);
}

}  // namespace
}  // namespace tarn
