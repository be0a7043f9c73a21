// The desktop back end's estimate commands time a job cut into files as the
// uncut program, and each operation of a job as that operation alone with
// the files it calls: a seeded few of the sets of the small samples that
// the engine's own equivalence test runs, as files the window was granted,
// one of each set named a second time (the same path, a ./ spelling or a
// symbolic link).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "handler_support.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/test/program_sets.hpp"
#include "tarn/test/sign_forms.hpp"

namespace tarn::desktop {
// A namespace of its own: the tests are compiled as one unity source.
namespace equivalent_sets {

using test::Piece;
using testing::call;
using testing::estimate_reply;
using testing::TempDir;

struct Outcome {
    double seconds = -1.0;
    bool errors = false;
    std::set<std::string> codes;
    nlohmann::ordered_json rows;
};

std::string json_paths(const std::vector<std::string>& items) { return nlohmann::json(items).dump(); }

// Runs `command` over the paths as the window does: the controller chosen
// that the names of `named` point to; for one program, the paths inspected,
// every path to a file named before left out, the set described and run in
// the order its description gives.
Outcome run(const std::string& command, std::vector<std::string> paths, const std::vector<Piece>& named,
            std::string* note = nullptr) {
    AppState state;
    for (const std::string& path : paths) state.grant_read(path);
    std::vector<std::string> names;
    for (const Piece& file : named) names.push_back(file.name);
    const std::string key(family_key(program_family(ControllerFamily::None, names)));
    EXPECT_EQ(testing::answer(call(state, "set_controller", "{\"key\":\"" + key + "\"}")), key);
    if (command == "estimate") {
        const nlohmann::ordered_json inspected =
            testing::answer(call(state, "inspect", "{\"paths\":" + json_paths(paths) + "}"));
        nlohmann::json files = nlohmann::json::array();
        nlohmann::json ends = nlohmann::json::array();
        nlohmann::json calls = nlohmann::json::array();
        nlohmann::json held = nlohmann::json::array();
        nlohmann::json also = nlohmann::json::array();
        std::vector<std::string> kept;
        std::vector<std::string> again;  // paths that reach a file named before
        for (const auto& file : inspected) {
            if (file.contains("sameAs")) {
                again.push_back(file["path"].get<std::string>());
                continue;
            }
            kept.push_back(file["path"].get<std::string>());
            files.push_back(nlohmann::json::array({file["name"].get<std::string>(), 1, file["lines"].get<std::uint64_t>()}));
            ends.push_back(file["hasProgramEnd"].get<bool>());
            calls.push_back(file["calls"].get<std::string>());
            held.push_back(file["held"].get<std::string>());
            also.push_back(file.contains("also") ? file["also"].get<std::string>() : std::string());
        }
        const std::size_t repeated = paths.size() - kept.size();
        const nlohmann::ordered_json described = testing::answer(
            call(state, "describe_set",
                 nlohmann::json{{"files", files}, {"ends", ends}, {"calls", calls}, {"held", held}, {"also", also},
                                {"repeated", repeated}}
                     .dump()));
        paths.clear();
        for (const std::string& line : test::set_lines_of(described.get<std::string>())) {
            if (line.starts_with("FILE\t")) {
                // The fifth field: the file's place as it was added.
                std::size_t at = 0;
                for (int field = 0; field < 4; ++field) at = line.find('\t', at) + 1;
                paths.push_back(kept.at(std::stoul(line.substr(at, line.find('\t', at) - at))));
            }
            if (line.starts_with("NOTE\t") && note) *note = line.substr(5);
        }
        // Sent after them, they are read once, and calls reach the file by
        // each of its names (a link named SUB1.H to v3-SUB1.H).
        paths.insert(paths.end(), again.begin(), again.end());
    }
    const std::string files = command == "estimate_multi" ? "\"files\":[]," : "";
    const testing::ReplyParts reply =
        estimate_reply(call(state, command, "{" + files + "\"paths\":" + json_paths(paths) + ",\"texts\":[]}"));
    Outcome out;
    if (reply.header.contains("rows")) out.rows = reply.header["rows"];
    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok() || !guard->session().last_analysis()) {
        ADD_FAILURE() << "no run";
        return out;
    }
    const Analysis& analysis = *guard->session().last_analysis();
    out.seconds = analysis.total_seconds;
    out.errors = analysis.error_count > 0;
    // What the set says about its files is no finding of the program.
    for (const Diagnostic& d : analysis.diagnostics.records) {
        if (!d.code.starts_with("set.") && d.code != "macro.program-in-several-files") out.codes.insert(std::string(d.code));
    }
    return out;
}

TEST(DesktopProgramSets, CutSamplesTimeAsTheWholeWithAFileNamedTwice) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    ASSERT_EQ(samples.size(), 20u);
    const TempDir dir;
    std::set<ControllerFamily> families;
    std::map<std::string, Outcome> wholes;  // per uncut text
    std::size_t k = 0;
    for (const test::CutSet& set : test::front_end_sets(samples, 93)) {
        families.insert(set.sample->family);
        ++k;
        const std::string folder = dir.path() + "/set" + std::to_string(k);
        auto known = wholes.find(set.whole.text);
        if (known == wholes.end()) {
            known = wholes.emplace(set.whole.text, run("estimate", test::write_set(folder + "-whole", {set.whole}), {set.whole}))
                        .first;
        }
        const Outcome& whole = known->second;
        std::vector<std::string> paths = test::write_set(folder, set.files);
        // One file named again: the same path, another spelling, a link.
        const std::string spelling = test::name_again(paths, folder, set.files, k, 5);
        SCOPED_TRACE(set.label + "+ " + spelling);
        std::string note;
        // The controller the user picks for the job: its main program's,
        // whatever else lies beside it.
        const Outcome pieces = run("estimate", paths, {set.whole}, &note);
        EXPECT_NE(note.find("有一個檔案給了兩次 —— 只讀一次。"), std::string::npos) << note;
        EXPECT_NEAR(pieces.seconds, whole.seconds, 1e-3) << note;
        EXPECT_EQ(pieces.errors, whole.errors);
        for (const std::string& code : pieces.codes) EXPECT_TRUE(test::whole_has_finding(whole.codes, code)) << code;
    }
    EXPECT_EQ(families.size(), 3u) << "every dialect";
}

TEST(DesktopProgramSets, EachOperationAsAlone) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    const TempDir dir;
    std::size_t k = 0;
    for (const test::OperationsJob& job : test::subsample(test::operations_jobs(samples, 918273, 10), 3, 93)) {
        ++k;
        SCOPED_TRACE(job.label);
        const std::string folder = dir.path() + "/job" + std::to_string(k);
        const Outcome together = run("estimate_multi", test::write_set(folder, job.files), job.files);
        ASSERT_EQ(together.rows.size(), job.operations.size());
        for (std::size_t i = 0; i < job.operations.size(); ++i) {
            const std::string alone_folder = folder + "-op" + std::to_string(i);
            // Read in the controller chosen for the whole job.
            const Outcome alone = run("estimate", test::write_set(alone_folder, job.operations[i]), job.files);
            bool found = false;
            for (const auto& row : together.rows) {
                if (row[0] != job.operations[i].front().name) continue;
                found = true;
                EXPECT_NEAR(row[1].get<double>(), alone.seconds, 1e-3) << row[0];
            }
            EXPECT_TRUE(found) << job.operations[i].front().name;
        }
    }
}

// Jobs whose controller only their text tells (test::sign_forms): under .nc
// or .txt, the main program's name alone or every file's, the window gives
// the time and findings of the same files under their own extensions, in
// whichever controller it reads them (the set names the controller its main
// program looks written for whatever its extension).
TEST(DesktopProgramSets, SignFormsUnderGenericExtensionsAsUnderTheirOwn) {
    const TempDir dir;
    std::size_t k = 0;
    for (const test::SignForm& form : test::sign_forms()) {
        for (const char* controller : {"x.nc", "x.MPF", "x.H"}) {
            SCOPED_TRACE(form.label + " read as " + controller);
            const std::vector<Piece> chosen{Piece{controller, "", ""}};
            const std::string folder = dir.path() + "/form" + std::to_string(++k);
            const Outcome own = run("estimate", test::write_set(folder, form.files), chosen);
            EXPECT_GT(own.seconds, 0.0);
            for (const char* extension : {".nc", ".txt"}) {
                for (const bool every : {false, true}) {
                    SCOPED_TRACE(std::string(extension) + (every ? " every file" : " main file"));
                    const std::string generic_folder = folder + extension + (every ? "-every" : "-main");
                    const std::vector<Piece> files = test::under_extension(form.files, extension, every);
                    const Outcome generic = run("estimate", test::write_set(generic_folder, files), chosen);
                    EXPECT_NEAR(generic.seconds, own.seconds, 1e-6);
                    EXPECT_EQ(generic.errors, own.errors);
                    EXPECT_EQ(generic.codes, own.codes);
                }
            }
        }
    }
}

}  // namespace equivalent_sets
}  // namespace tarn::desktop
