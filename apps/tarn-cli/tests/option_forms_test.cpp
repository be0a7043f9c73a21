// Options that take a value, in every form a user writes them: "--x v",
// "--x=v", "--x" as the last word and "--x=" with nothing after it, for
// every command and every such option it reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli_test_support.hpp"
#include "tarn/cli/options.hpp"

namespace tarn::cli {
namespace option_forms {

using testing::run_words;
using testing::RunResult;
using testing::TempDir;

constexpr std::string_view kCommands[] = {"estimate", "batch", "watch",     "lex",     "parse",  "expand",
                                          "codes",    "probe", "calibrate", "fit-rapid", "fit-cut", "fit-arc"};

bool is_reading(std::string_view option) {
    for (std::string_view reading : calibration_reading_options()) {
        if (reading == option) return true;
    }
    return false;
}

// The options of `command` that take a value.
std::vector<std::string> value_options(std::string_view command) {
    std::vector<std::string> out;
    for (std::string_view option : command_options(command)) {
        if (option_takes_value(option) || is_reading(option)) out.emplace_back(option);
    }
    return out;
}

std::string missing_line(std::string_view option) {
    std::string line(option);
    line += " 後面少了值 —— 要寫成 ";
    line += option;
    line += " <值>\n";
    return line;
}

TEST(OptionForms, EveryValueOptionOfEveryCommandInEveryForm) {
    std::size_t checked = 0;
    for (std::string_view command : kCommands) {
        const std::vector<std::string> options = value_options(command);
        EXPECT_FALSE(options.empty()) << command;
        for (const std::string& option : options) {
            SCOPED_TRACE(std::string(command) + " " + option);
            const std::string c(command);
            // "--x=v" and "--x v" read the same; the value is kept as typed,
            // "=" and a leading "--" in it included.
            for (const std::string value : {"v", "a=b", "--v", "x y"}) {
                const OptionWords joined = read_option_words(std::vector<std::string>{c, "p", option + "=" + value, "q"});
                EXPECT_EQ(joined.words, (std::vector<std::string>{c, "p", option, value, "q"}));
                EXPECT_EQ(joined.missing_value, std::nullopt);
                const OptionWords spaced = read_option_words(std::vector<std::string>{c, "p", option, value, "q"});
                EXPECT_EQ(spaced.words, joined.words);
                EXPECT_EQ(spaced.missing_value, std::nullopt);
            }
            // No value: the option is named and nothing runs.
            for (const std::vector<std::string>& words :
                 {std::vector<std::string>{c, "p", option}, std::vector<std::string>{c, "p", option + "="},
                  std::vector<std::string>{c, option + "=", "p"}}) {
                EXPECT_EQ(read_option_words(words).missing_value, option) << words.back();
                const RunResult r = run_words(words);
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, missing_line(option));
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

// Each value option of each command followed by each of the command's
// options (itself included), alone or with its value, spaced or joined:
// the first option is named as missing, nothing runs and nothing is written
// (the bug it guards against wrote a report to a file named after the next
// option).
TEST(OptionForms, AValueOptionFollowedByAnOptionHasNoValue) {
    for (std::string_view command : kCommands) {
        const std::string c(command);
        const std::vector<std::string> values = value_options(command);
        for (const std::string& option : values) {
            for (std::string_view next : command_options(command)) {
                const std::string n(next);
                const bool next_takes = std::find(values.begin(), values.end(), n) != values.end();
                std::vector<std::vector<std::string>> forms = {{c, "p", option, n}, {c, option, n, "p"}};
                if (next_takes) {
                    forms.push_back({c, "p", option, n, "w"});
                    forms.push_back({c, "p", option, n + "=w"});
                }
                for (const std::vector<std::string>& words : forms) {
                    SCOPED_TRACE(::testing::PrintToString(words));
                    EXPECT_EQ(read_option_words(words).missing_value, option);
                    const RunResult r = run_words(words);
                    EXPECT_EQ(r.status, 2);
                    EXPECT_EQ(r.out, "");
                    EXPECT_EQ(r.err, missing_line(option));
                    EXPECT_FALSE(std::filesystem::exists(n)) << n;
                }
            }
        }
    }
}

// The same with an option only another command reads ("tarn batch b --csv
// --html out" wrote the CSV to a file named --html): the first option is
// named as missing and nothing is written, neither under the option's name
// nor under the word after it.
TEST(OptionForms, AValueOptionFollowedByAnOptionOfAnyCommandHasNoValue) {
    TempDir dir;
    std::vector<std::string> every;
    for (std::string_view command : kCommands) {
        for (std::string_view option : command_options(command)) {
            if (std::find(every.begin(), every.end(), option) == every.end()) every.emplace_back(option);
        }
    }
    for (std::string_view command : kCommands) {
        const std::string c(command);
        const std::vector<std::string> own(command_options(command).begin(), command_options(command).end());
        for (const std::string& option : value_options(command)) {
            for (const std::string& next : every) {
                if (std::find(own.begin(), own.end(), next) != own.end()) continue;
                const std::vector<std::string> words = {c, dir.path() + "/p", option, next, dir.path() + "/w"};
                SCOPED_TRACE(::testing::PrintToString(words));
                EXPECT_EQ(read_option_words(words).missing_value, option);
                const RunResult r = run_words(words);
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(r.out, "");
                EXPECT_TRUE(r.err.ends_with(missing_line(option))) << r.err;
                EXPECT_FALSE(std::filesystem::exists(next)) << next;
                EXPECT_FALSE(std::filesystem::exists(dir.path() + "/w"));
            }
        }
    }
}

TEST(OptionForms, OnlyTheFirstOccurrenceAndOnlyOptionsTheCommandReads) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> read;
        std::optional<std::string> missing;
    };
    const Case cases[] = {
        // A later occurrence is ignored, with or without its value.
        {{"estimate", "a.nc", "--html", "r.html", "--html"}, {"estimate", "a.nc", "--html", "r.html", "--html"}, {}},
        {{"estimate", "a.nc", "--html=r.html", "--html="},
         {"estimate", "a.nc", "--html", "r.html", "--html", ""},
         {}},
        // The word after an option is its value, never split, unless it names
        // an option of the command: then the first option has no value.
        {{"estimate", "a.nc", "--note", "--v=x"}, {"estimate", "a.nc", "--note", "--v=x"}, {}},
        {{"estimate", "a.nc", "--note=--html"}, {"estimate", "a.nc", "--note", "--html"}, {}},
        {{"estimate", "a.nc", "--note", "--html=x"}, {"estimate", "a.nc", "--note", "", "--html", "x"}, "--note"},
        {{"estimate", "a.nc", "--html", "--xlsx"}, {"estimate", "a.nc", "--html", "", "--xlsx"}, "--html"},
        {{"estimate", "a.nc", "--html", "--html"}, {"estimate", "a.nc", "--html", "", "--html"}, "--html"},
        {{"estimate", "--customer", "--job", "J", "a.nc"}, {"estimate", "--customer", "", "--job", "J", "a.nc"},
         "--customer"},
        {{"codes", "--lang", "--tsv"}, {"codes", "--lang", "", "--tsv"}, "--lang"},
        // A later occurrence followed by an option leaves that option whole.
        {{"estimate", "a.nc", "--html", "r", "--html", "--xlsx", "x"},
         {"estimate", "a.nc", "--html", "r", "--html", "", "--xlsx", "x"},
         {}},
        // An option of another command never takes one of this command's,
        // nor is it one's value.
        {{"batch", "d", "--html", "--csv", "x"}, {"batch", "d", "--html", "", "--csv", "x"}, {}},
        {{"batch", "b", "--csv", "--html", "out"}, {"batch", "b", "--csv", "", "--html", "out"}, "--csv"},
        // An option of another command is split and named as unknown, never missing.
        {{"batch", "d", "--xlsx"}, {"batch", "d", "--xlsx"}, {}},
        {{"batch", "d", "--xlsx=r.xlsx"}, {"batch", "d", "--xlsx", "r.xlsx"}, {}},
        // A reading is a value option of calibrate only.
        {{"estimate", "a.nc", "--p2b=85"}, {"estimate", "a.nc", "--p2b=85"}, {}},
        {{"calibrate", "--p2b=85", "--p3a"}, {"calibrate", "--p2b", "85", "--p3a"}, "--p3a"},
        // A switch stays one word.
        {{"codes", "--tsv=1"}, {"codes", "--tsv=1"}, {}},
        // The first option without a value is the one named.
        {{"estimate", "a.nc", "--xlsx=", "--html"}, {"estimate", "a.nc", "--xlsx", "", "--html"}, "--xlsx"},
        // One dash, or no name before "=", is no option.
        {{"estimate", "-html=x", "--=x"}, {"estimate", "-html=x", "--=x"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        const OptionWords read = read_option_words(c.words);
        EXPECT_EQ(read.words, c.read);
        EXPECT_EQ(read.missing_value, c.missing);
    }
}

// Runs through the real commands: the joined form does what the spaced one
// does, byte for byte, files written included.
TEST(OptionForms, JoinedFormRunsAsTheSpacedForm) {
    TempDir dir;
    const std::string nc = dir.write("op10.nc", "G0 X10 Y10\nG1 X50 F600\nM30\n");
    const std::string folder = dir.path() + "/jobs";
    std::filesystem::create_directories(folder);
    dir.write("jobs/a.nc", "G0 X10\nG1 X40 F500\nM30\n");
    struct Case {
        std::vector<std::string> joined;
        std::vector<std::string> spaced;
        std::vector<std::string> written;  // files both forms write, removed between runs
    };
    const std::string html = dir.path() + "/r.html";
    const std::string csv = dir.path() + "/r.csv";
    const Case cases[] = {
        {{"estimate", nc, "--machine=5axis-table-table"}, {"estimate", nc, "--machine", "5axis-table-table"}, {}},
        {{"estimate", nc, "--controller=siemens", "--cam=30"}, {"estimate", nc, "--controller", "siemens", "--cam", "30"}, {}},
        {{"estimate", nc, "--html=" + html, "--company=ACME"}, {"estimate", nc, "--html", html, "--company", "ACME"}, {html}},
        {{"batch", folder, "--csv=" + csv, "--ext=nc"}, {"batch", folder, "--csv", csv, "--ext", "nc"}, {csv}},
        {{"lex", nc, "--dialect=heidenhain"}, {"lex", nc, "--dialect", "heidenhain"}, {}},
        {{"codes", "--lang=en", "--controller=siemens"}, {"codes", "--lang", "en", "--controller", "siemens"}, {}},
        {{"codes", "--controller=mazak"}, {"codes", "--controller", "mazak"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined.back());
        const RunResult joined = run_words(c.joined);
        std::vector<std::string> joined_files;
        for (const std::string& path : c.written) {
            joined_files.push_back(testing::read_file(path));
            std::filesystem::remove(path);
        }
        const RunResult spaced = run_words(c.spaced);
        EXPECT_EQ(joined.status, spaced.status);
        EXPECT_EQ(joined.out, spaced.out);
        EXPECT_EQ(joined.err, spaced.err);
        EXPECT_EQ(joined.err.find("不認得的選項"), std::string::npos) << joined.err;
        for (std::size_t i = 0; i < c.written.size(); ++i) {
            EXPECT_FALSE(joined_files[i].empty()) << c.written[i];
            EXPECT_EQ(joined_files[i], testing::read_file(c.written[i]));
        }
    }
}

}  // namespace option_forms
}  // namespace tarn::cli
