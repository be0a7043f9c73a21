// The module's set run times a job cut into files as the uncut program, and
// each operation of a job as that operation alone: a seeded few of the sets
// of the small samples that the engine's own equivalence test runs, here
// through the export layer's set entry, with one file of each set sent
// twice.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/numbers.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/test/program_sets.hpp"
#include "tarn/test/sign_forms.hpp"
#include "tarn/wasm/export_layer.hpp"

namespace tarn::wasm {
// A namespace of its own: the tests are compiled as one unity source.
namespace equivalent_sets {

using test::Piece;

// Records of a set as the page writes them.
std::string records_of(const std::vector<Piece>& files) {
    std::string out;
    const auto put = [&out](std::size_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i)));
    };
    for (const Piece& file : files) {
        put(file.name.size());
        out += file.name;
        put(file.text.size());
        out += file.text;
    }
    return out;
}

struct Outcome {
    double seconds = 0.0;
    bool errors = false;
    std::set<std::string> codes;
    std::vector<std::string> rows;  // the rows' answer, TOTAL last
    std::string note;               // of the set as described
};

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        lines.emplace_back(text.substr(0, feed));
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    }
    return lines;
}

std::string field(const std::string& line, std::size_t index) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < index && at != std::string::npos; ++i) {
        at = line.find('\t', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return {};
    return line.substr(at, line.find('\t', at) - at);
}

// The set run as the page runs it: the controller chosen that the names of
// `named` (the files themselves when none) point to, the set's own mode and
// main file.
Outcome run(const std::vector<Piece>& files, const std::vector<Piece>* named = nullptr) {
    ExportLayer layer;
    std::vector<std::string> names;
    for (const Piece& file : named ? *named : files) names.push_back(file.name);
    const std::string_view key = family_key(program_family(ControllerFamily::None, names));
    EXPECT_EQ(layer.set_controller(reinterpret_cast<const std::uint8_t*>(key.data()), static_cast<std::uint32_t>(key.size())),
              0u);
    const std::string set = records_of(files);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(set.data());
    const auto length = static_cast<std::uint32_t>(set.size());
    Outcome out;
    const std::uint32_t described =
        layer.program_set_describe(bytes, length, ExportLayer::kDefaultMode, ExportLayer::kDefaultMain);
    for (const std::string& line : lines_of(std::string(layer.result()).substr(0, described))) {
        if (line.starts_with("NOTE\t")) out.note = line.substr(5);
    }
    const std::uint32_t failed =
        layer.program_set_run(bytes, length, ExportLayer::kDefaultMode, ExportLayer::kDefaultMain, 0.0);
    EXPECT_EQ(failed, 0u) << layer.result();
    if (failed != 0) return out;
    const std::uint32_t summary = layer.summary_len();
    const std::string line(layer.result().substr(0, summary));
    out.seconds = parse_decimal(std::string_view(line).substr(0, line.find('\t'))).value_or(-1.0);
    const std::uint32_t findings = layer.diagnostic_lines_len();
    for (const std::string& line : lines_of(std::string(layer.result()).substr(0, findings))) {
        // What the set says about its files is no finding of the program.
        const std::string code = field(line, 1);
        if (!code.starts_with("set.") && code != "macro.program-in-several-files") out.codes.insert(code);
        if (field(line, 0) == "error") out.errors = true;
    }
    const std::uint32_t rows = layer.program_set_rows_len();
    out.rows = lines_of(std::string(layer.result()).substr(0, rows));
    return out;
}

double row_seconds(const std::vector<std::string>& rows, const std::string& name) {
    for (const std::string& row : rows) {
        if (field(row, 0) == "ROW" && field(row, 1) == name) return parse_decimal(field(row, 2)).value_or(-1.0);
    }
    ADD_FAILURE() << "no row " << name;
    return -1.0;
}

TEST(ModuleProgramSets, CutSamplesTimeAsTheWholeWithAFileSentTwice) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    ASSERT_EQ(samples.size(), 20u);
    const std::vector<test::CutSet> sets = test::front_end_sets(samples, 91);
    ASSERT_EQ(sets.size(), test::front_end_set_count);
    std::set<ControllerFamily> families;
    std::map<std::string, Outcome> wholes;  // per uncut text
    std::size_t k = 0;
    for (const test::CutSet& set : sets) {
        families.insert(set.sample->family);
        SCOPED_TRACE(set.label);
        auto known = wholes.find(set.whole.text);
        if (known == wholes.end()) known = wholes.emplace(set.whole.text, run({set.whole})).first;
        const Outcome& whole = known->second;
        // The same name and text sent again, right after the first or last.
        std::vector<Piece> files = set.files;
        const Piece again = files[k++ % files.size()];
        files.insert(k % 2 == 0 ? files.end() : files.begin() + static_cast<std::ptrdiff_t>(k % files.size()), again);
        // The controller the user picks for the job: its main program's,
        // whatever else lies beside it.
        const std::vector<Piece> main_program{set.whole};
        const Outcome pieces = run(files, &main_program);
        EXPECT_NEAR(pieces.seconds, whole.seconds, 1e-3);
        EXPECT_EQ(pieces.errors, whole.errors);
        for (const std::string& code : pieces.codes) EXPECT_TRUE(test::whole_has_finding(whole.codes, code)) << code;
        EXPECT_NE(pieces.note.find("有一個檔案給了兩次 —— 只讀一次。"), std::string::npos) << pieces.note;
    }
    EXPECT_EQ(families.size(), 3u) << "every dialect";
}

TEST(ModuleProgramSets, EachOperationAsAlone) {
    const std::vector<test::SetSample> samples = test::load_set_samples();
    for (const test::OperationsJob& job : test::subsample(test::operations_jobs(samples, 918273, 10), 4, 91)) {
        SCOPED_TRACE(job.label);
        const Outcome together = run(job.files);
        for (const std::vector<Piece>& operation : job.operations) {
            // Read in the controller the page chose for the whole job.
            const Outcome alone = run(operation, &job.files);
            EXPECT_NEAR(row_seconds(together.rows, operation.front().name), alone.seconds, 1e-3)
                << operation.front().name;
        }
    }
}

// Jobs whose controller only their text tells (test::sign_forms): under .nc
// or .txt, the main program's name alone or every file's, the module gives
// the time and findings of the same files under their own extensions, in
// whichever controller the page reads them (the set names the controller
// its main program looks written for whatever its extension).
TEST(ModuleProgramSets, SignFormsUnderGenericExtensionsAsUnderTheirOwn) {
    for (const test::SignForm& form : test::sign_forms()) {
        for (const char* controller : {"x.nc", "x.MPF", "x.H"}) {
            SCOPED_TRACE(form.label + " read as " + controller);
            const std::vector<Piece> chosen{Piece{controller, "", ""}};
            const Outcome own = run(form.files, &chosen);
            EXPECT_GT(own.seconds, 0.0);
            for (const char* extension : {".nc", ".txt"}) {
                for (const bool every : {false, true}) {
                    SCOPED_TRACE(std::string(extension) + (every ? " every file" : " main file"));
                    const Outcome generic = run(test::under_extension(form.files, extension, every), &chosen);
                    EXPECT_NEAR(generic.seconds, own.seconds, 1e-6);
                    EXPECT_EQ(generic.errors, own.errors);
                    EXPECT_EQ(generic.codes, own.codes);
                }
            }
        }
    }
}

}  // namespace equivalent_sets
}  // namespace tarn::wasm
