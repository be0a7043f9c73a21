// The files the console's messages send a user to: the machine templates
// under machines/templates/, the blank machine file machines/_template.toml
// and reference/PROVENANCE.md. The template files must be exactly what the
// engine composes, so a copy starts from the values an estimate uses;
// TARN_UPDATE_REPOSITORY_FILES=1 writes them afresh instead of comparing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "cli_test_support.hpp"
#include "tarn/calibrate/probe.hpp"
#include "tarn/config/templates.hpp"

namespace tarn::cli {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_binary;

const std::string kSource = TARN_SOURCE_DIR;

bool updating() { return std::getenv("TARN_UPDATE_REPOSITORY_FILES") != nullptr; }

void expect_file(const std::string& relative, const std::string& expected) {
    const std::string path = kSource + "/" + relative;
    if (updating()) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << expected;
        return;
    }
    ASSERT_TRUE(fs::is_regular_file(path)) << "missing " << relative;
    EXPECT_TRUE(read_file(path) == expected) << relative << " differs from what it must hold";
}

TEST(RepositoryFiles, EveryTemplateAndClassIsAFileEqualToItsComposedText) {
    std::set<std::string> expected_names;
    for (const Template& kind : templates()) {
        for (const SizeClass& size : size_classes()) {
            const std::string id = std::string(kind.id) + "+" + std::string(size.id);
            const ConfigResult<std::string> text = compose_template_text(id);
            ASSERT_TRUE(text.ok()) << id;
            expect_file("machines/templates/" + id + ".toml", text.value());
            expected_names.insert(id + ".toml");
        }
    }
    EXPECT_EQ(expected_names.size(), 33u);
    // Nothing else lies there: a stale file would be copied as if it were current.
    std::set<std::string> present;
    for (const auto& entry : fs::directory_iterator(kSource + "/machines/templates")) {
        present.insert(entry.path().filename().string());
    }
    EXPECT_EQ(present, expected_names);
}

TEST(RepositoryFiles, BlankMachineFileIsThePagesTemplate) {
    expect_file("machines/_template.toml", read_file(kSource + "/web/machine-template.toml"));
}

TEST(RepositoryFiles, CopiedTemplatesAndTheBlankFileAreValidMachineFiles) {
    for (const std::string relative : {"machines/templates/3axis+general.toml",
                                       "machines/templates/5axis-head-head-ab+large.toml", "machines/_template.toml"}) {
        const testing::RunResult r = run_binary({"machine", kSource + "/" + relative});
        EXPECT_EQ(r.status, 0) << relative << "\n" << r.err;
        EXPECT_EQ(r.err, "") << relative;
    }
}

// Every parameter the semantic probe reads has its row in the provenance
// table, and every parameter a change of `apply_probe` rests on names there
// the field it sets.
TEST(RepositoryFiles, ProvenanceCoversEveryParameterTheProbeReads) {
    const std::string provenance = read_file(kSource + "/reference/PROVENANCE.md");
    ASSERT_FALSE(provenance.empty());
    const std::string probe = read_file(kSource + "/probes/P1-semantic.nc");
    const std::regex read_param(R"(PRM\[(\d+)(?:,(\d+))?\])");
    std::set<std::string> params;
    for (auto it = std::sregex_iterator(probe.begin(), probe.end(), read_param); it != std::sregex_iterator(); ++it) {
        params.insert((*it)[2].matched ? (*it)[1].str() + "#" + (*it)[2].str() : (*it)[1].str());
    }
    EXPECT_GE(params.size(), 20u);
    for (const std::string& param : params) {
        EXPECT_NE(provenance.find("\n| " + param + " |"), std::string::npos) << "no row for parameter " << param;
    }

    // A probe output that reads every parameter once, on a five-axis machine.
    std::string output = "TARN_P1_V1\nAXES 5\nPRM_YES\n";
    for (const char* line : {"P_1772 20", "P_1732 250", "P_5114 1.5", "P_5115 0.8", "P_19700 10", "P_19701 20",
                             "P_19702 30", "P_19703 1", "P_19704 2", "P_19705 3"}) {
        output += std::string(line) + "\n";
    }
    for (int axis = 1; axis <= 5; ++axis) {
        for (const char* param : {"1660", "1671", "1735", "1783"}) {
            output += std::string("A_") + param + " " + std::to_string(axis) + " 1 " + std::to_string(1000 + axis) + "\n";
        }
    }
    const ConfigResult<Machine> machine = compose_template("5axis-table-table");
    ASSERT_TRUE(machine.ok());
    const ProbeApplied applied = apply_probe(parse_probe_output(output), machine.value());
    ASSERT_FALSE(applied.changes.empty());
    for (const ProbeChange& change : applied.changes) {
        const std::string field = change.path.substr(change.path.rfind('.') + 1);
        const std::size_t row = provenance.find("\n| " + std::to_string(change.param) + " |");
        ASSERT_NE(row, std::string::npos) << change.param;
        const std::string line = provenance.substr(row + 1, provenance.find('\n', row + 1) - row - 1);
        EXPECT_NE(line.find("`" + field + "`"), std::string::npos) << change.param << " sets " << field;
    }
}

}  // namespace
}  // namespace tarn::cli
