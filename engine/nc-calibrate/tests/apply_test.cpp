#include "tarn/calibrate/apply.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"

namespace tarn {
namespace {

// A small commented machine file with CRLF line ends: a root key, a section
// with a trailing comment on its header, two motion models (one with a key
// before its name line), a duplicate entry name and an unknown key.
std::string crlf(std::string_view lf_text) {
    std::string out;
    for (char c : lf_text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

const std::string kFile = crlf(
    "# machine\n"
    "rapid_in_position_time = 0.06  # s\n"
    "tool_change = 9\n"
    "\n"
    "[[axes]]\n"
    "  jerk = 60000\n"
    "  jerk_x = 1\n"
    "[[motion_models]]\n"
    "in_position_time = 0.5\n"
    "name = \"continuous\"\n"
    "cascade = 2\n"
    "in_position_time = 0.0   # none\n"
    "[[motion_models]]\n"
    "name = \"exact_stop\"\n"
    "cascade = 1\n"
    "in_position_time = 0.010\n"
    "[[motion_models]]\n"
    "name = \"exact_stop\" \n"
    "in_position_time = 0.020\n"
    "[non_cutting]   # times\n"
    "  tool_change = 4.0        # s\n"
    "# tool_change = 3\n"
    "mystery_key = 7 # kept\n"
    "[canned]\n"
    "tool_change = 1\n"
    "[[dynamics]]\n"
    "jerk=5");

// kFile with the given lines (1-based, as in the text above) replaced.
std::string with_lines(const std::vector<std::pair<int, std::string>>& replaced) {
    std::string out;
    std::size_t pos = 0;
    int number = 1;
    while (pos < kFile.size()) {
        std::size_t end = kFile.find('\n', pos);
        end = end == std::string::npos ? kFile.size() : end + 1;
        std::string line = kFile.substr(pos, end - pos);
        for (const auto& [n, text] : replaced) {
            if (n == number) line = text;
        }
        out += line;
        pos = end;
        ++number;
    }
    return out;
}

struct EditCase {
    const char* name;
    EditResult (*edit)();
    std::size_t count;
    std::vector<std::pair<int, std::string>> lines;
};

TEST(Rewrite, GoldenPairsOnCommentedCrlfFile) {
    const EditCase cases[] = {
        {"section non_cutting", [] { return set_section_key(kFile, "tool_change", 4.2, 4, "[non_cutting]"); }, 1,
         {{21, "  tool_change = 4.2000   # s\r\n"}}},
        {"whole file jerk (last line without LF)",
         [] { return set_section_key(kFile, "jerk", 70000, 6, std::nullopt); }, 2,
         {{6, "  jerk = 70000.000000\r\n"}, {27, "jerk = 70000.000000"}}},
        {"root key keeps comment", [] { return set_root_key(kFile, "rapid_in_position_time", 0.05); }, 1,
         {{2, "rapid_in_position_time = 0.050000   # s\r\n"}}},
        {"root key ignores sections", [] { return set_root_key(kFile, "tool_change", 1.5); }, 1,
         {{3, "tool_change = 1.500000\r\n"}}},
        {"entry continuous: key before name line stays",
         [] { return set_entry_key(kFile, "in_position_time", "continuous", 0.25); }, 1,
         {{12, "in_position_time = 0.250000   # none\r\n"}}},
        {"entry exact_stop: both entries of that name",
         [] { return set_entry_key(kFile, "in_position_time", "exact_stop", 0.03); }, 2,
         {{16, "in_position_time = 0.030000\r\n"}, {19, "in_position_time = 0.030000\r\n"}}},
        {"cascade", [] { return set_cascade(kFile, "continuous", 3); }, 1, {{11, "cascade = 3\r\n"}}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EditResult result = c.edit();
        EXPECT_EQ(result.count, c.count);
        EXPECT_EQ(result.text, with_lines(c.lines));
    }
}

TEST(Rewrite, MissingKeyOrRegionCountsZeroAndCopies) {
    struct Case {
        const char* name;
        EditResult result;
    };
    const Case cases[] = {
        {"key absent", set_section_key(kFile, "spindle_orient", 1, 4, "[non_cutting]")},
        {"section absent", set_section_key(kFile, "tool_change", 1, 4, "[setup]")},
        {"prefix of a longer key", set_section_key(kFile, "jerk_", 1, 4, std::nullopt)},
        {"entry absent", set_entry_key(kFile, "cascade", "smooth", 1)},
        {"root key only in a section", set_root_key(kFile, "jerk", 1)},
        {"comment is no key line", set_section_key(kFile, "# tool_change", 1, 4, std::nullopt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.count, 0u);
        EXPECT_EQ(c.result.text, kFile);
    }
    // A name line with more text after the name matches no entry.
    const std::string commented_name = "[[motion_models]]\nname = \"continuous\" # main\ncascade = 2\n";
    EXPECT_EQ(set_cascade(commented_name, "continuous", 3).count, 0u);
}

TEST(Rewrite, DuplicateKeyInRegionCountsTwice) {
    const std::string text = "[non_cutting]\ntool_change = 1\ntool_change = 2\n[canned]\ntool_change = 3\n";
    const EditResult r = set_section_key(text, "tool_change", 5, 1, "[non_cutting]");
    EXPECT_EQ(r.count, 2u);
    EXPECT_EQ(r.text, "[non_cutting]\ntool_change = 5.0\ntool_change = 5.0\n[canned]\ntool_change = 3\n");
}

TEST(Rewrite, AnyTextIsAccepted) {
    const std::string texts[] = {"", "\n", "\r\n", "tool_change", "=", std::string("\xff\xfe[\x80\n", 5),
                                 std::string(100000, 'x') + "\n", std::string("tool_change\0= 1", 15)};
    for (const std::string& text : texts) {
        EXPECT_EQ(set_section_key(text, "tool_change", 1, 4, std::nullopt).text, text);
        EXPECT_EQ(set_root_key(text, "tool_change", 1).text, text);
        EXPECT_EQ(set_entry_key(text, "x", "y", 1).text, text);
    }
    // Unicode white space (U+3000) counts as indent and is kept byte for byte.
    const std::string ideographic = "\xe3\x80\x80tool_change\xc2\xa0= 1 \xe2\x80\x83# c\xe3\x80\x80\n";
    const EditResult r = set_section_key(ideographic, "tool_change", 2, 1, std::nullopt);
    EXPECT_EQ(r.count, 1u);
    EXPECT_EQ(r.text, "\xe3\x80\x80tool_change = 2.0   # c\n");
}

TEST(Rewrite, ValueRounding) {
    struct Case {
        double value;
        unsigned decimals;
        const char* text;
    };
    const Case cases[] = {
        {4.2, 4, "4.2000"},
        {0.125, 2, "0.12"},  // exact tie goes to even
        {0.375, 2, "0.38"},
        {1e20, 6, "100000000000000000000.000000"},
        {-1.5, 0, "-2"},
        {2.5, 0, "2"},
        {0.1, 20, "0.10000000000000000555"},  // rounded from the exact double
        {1e-7, 6, "0.000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_machine_value(c.value, c.decimals), c.text) << c.value;
    }
}

TEST(AppendMeasured, RecordsAndSkips) {
    const std::vector<std::string> keys = {"tool_change", "program_overhead"};
    EXPECT_EQ(append_measured("", keys),
              "\n\n[[measured]]\nkey = \"tool_change\"\n\n[[measured]]\nkey = \"program_overhead\"\n");
    EXPECT_EQ(append_measured("a = 1", keys),
              "a = 1\n\n[[measured]]\nkey = \"tool_change\"\n\n[[measured]]\nkey = \"program_overhead\"\n");
    // An empty list changes nothing, not even the missing final line feed.
    EXPECT_EQ(append_measured("a = 1", {}), "a = 1");
    // Already recorded (anywhere, any spacing, CRLF): skipped.
    const std::string recorded = "[[measured]]\r\n  key=\"tool_change\"  \r\n";
    EXPECT_EQ(append_measured(recorded, keys), recorded + "\r\n[[measured]]\r\nkey = \"program_overhead\"\r\n");
    // A key listed twice in one call is appended twice; keyboard is no key line.
    const std::vector<std::string> twice = {"jerk", "jerk"};
    EXPECT_EQ(append_measured("keyboard = \"jerk\"\n", twice),
              "keyboard = \"jerk\"\n\n[[measured]]\nkey = \"jerk\"\n\n[[measured]]\nkey = \"jerk\"\n");
}

// A measured value makes the file "probed" (T2); a file at T2 or T3 keeps its
// level, and only the top-level line counts.
TEST(AppendMeasured, RaisesTheCalibrationLevelToProbed) {
    const std::vector<std::string> keys = {"jerk"};
    const std::string record = "\n[[measured]]\nkey = \"jerk\"\n";
    struct Case {
        const char* label;
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"T0", "calibration = \"T0\"\n", "calibration = \"T2\"\n"},
        {"T1 with comment, CRLF", "  calibration=\"T1\"  # was read\r\n", "  calibration = \"T2\"   # was read\r\n"},
        {"T2 kept", "calibration = \"T2\"\n", "calibration = \"T2\"\n"},
        {"T3 kept", "calibration = \"T3\" # regression\n", "calibration = \"T3\" # regression\n"},
        {"inside a section: not the file's level", "[non_cutting]\ncalibration = \"T0\"\n",
         "[non_cutting]\ncalibration = \"T0\"\n"},
        {"commented out", "# calibration = \"T0\"\n", "# calibration = \"T0\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const bool crlf_file = c.text.find("\r\n") != std::string::npos;
        EXPECT_EQ(append_measured(c.text, keys), c.written + (crlf_file ? crlf(record) : record));
    }
    // Nothing measured, nothing raised.
    EXPECT_EQ(append_measured("calibration = \"T0\"\n", {}), "calibration = \"T0\"\n");
}

// Every write the system makes, on every built-in template: the result still
// reads as a machine file and holds the new values.
TEST(Rewrite, TemplatesReadBackWithNewValues) {
    for (const Template& t : templates()) {
        for (const SizeClass& c : size_classes()) {
            const std::string id = std::string(t.id) + "+" + std::string(c.id);
            SCOPED_TRACE(id);
            const ConfigResult<std::string> composed = compose_template_text(id);
            ASSERT_TRUE(composed.ok());
            std::string text = *composed;
            auto section = [&](std::string_view key, double v, unsigned d, std::optional<std::string_view> s) {
                EditResult r = set_section_key(text, key, v, d, s);
                EXPECT_GT(r.count, 0u) << key;
                text = std::move(r.text);
            };
            section("program_overhead", 5.1, 4, "[non_cutting]");
            section("tool_change", 7.3, 4, "[non_cutting]");
            section("spindle_accel_rpm_per_s", 4321.5, 4, "[non_cutting]");
            section("block_processing_time", 0.001875, 6, std::nullopt);
            section("rapid_velocity", 24000, 6, std::nullopt);
            section("rapid_accel", 2100, 6, std::nullopt);
            section("jerk", 41000, 6, std::nullopt);
            section("arc_accel_clamp", 1500, 6, std::nullopt);
            section("arc_min_feedrate", 250, 6, std::nullopt);
            EditResult r = set_root_key(text, "rapid_in_position_time", 0.07);
            EXPECT_EQ(r.count, 1u);
            r = set_cascade(r.text, "continuous", 3);
            EXPECT_GT(r.count, 0u);
            r = set_cascade(r.text, "exact_stop", 2);
            EXPECT_GT(r.count, 0u);
            r = set_entry_key(r.text, "corner_axis_velocity_delta", "continuous", 450);
            EXPECT_GT(r.count, 0u);
            r = set_entry_key(r.text, "in_position_time", "exact_stop", 0.02);
            EXPECT_GT(r.count, 0u);
            const std::vector<std::string> measured = {"tool_change", "jerk"};
            text = append_measured(r.text, measured);

            const ConfigResult<Machine> m = parse_machine(text);
            ASSERT_TRUE(m.ok()) << m.error().display();
            EXPECT_DOUBLE_EQ(m->non_cutting.program_overhead, 5.1);
            EXPECT_DOUBLE_EQ(m->non_cutting.tool_change, 7.3);
            EXPECT_DOUBLE_EQ(m->non_cutting.spindle_accel_rpm_per_s, 4321.5);
            EXPECT_DOUBLE_EQ(m->rapid_in_position_time, 0.07);
            for (const MotionModel& model : m->motion_models) {
                EXPECT_DOUBLE_EQ(model.block_processing_time, 0.001875);
                EXPECT_DOUBLE_EQ(model.arc_accel_clamp, 1500);
                EXPECT_DOUBLE_EQ(model.arc_min_feedrate, 250);
            }
            ASSERT_GE(m->motion_models.size(), 2u);
            EXPECT_EQ(m->motion_models[0].cascade, 3);
            EXPECT_EQ(m->motion_models[1].cascade, 2);
            EXPECT_DOUBLE_EQ(m->motion_models[0].corner_axis_velocity_delta, 450);
            EXPECT_DOUBLE_EQ(m->motion_models[1].in_position_time, 0.02);
            for (const Axis& axis : m->axes) {
                EXPECT_DOUBLE_EQ(axis.rapid_velocity, 24000);
                EXPECT_DOUBLE_EQ(axis.jerk, 41000);
            }
            EXPECT_EQ(m->measured, measured);
        }
    }
}

// Every write the system makes, applied to a template saved with LF, with
// CR LF, with CR LF and no final line end, and with a byte-order mark: a CR LF
// file keeps CR LF on every line (rewritten and added ones too), an LF file
// gets no CR, and both say the same once their line ends are set aside.
TEST(Rewrite, LineEndsOfTheFileAreKept) {
    const ConfigResult<std::string> composed = compose_template_text("3axis+general");
    ASSERT_TRUE(composed.ok());
    const std::string lf = *composed;
    auto write_all = [](std::string text) {
        text = set_section_key(text, "program_overhead", 5.1, 4, "[non_cutting]").text;
        text = set_section_key(text, "block_processing_time", 0.001875, 6, std::nullopt).text;
        text = set_section_key(text, "rapid_velocity", 24000, 6, std::nullopt).text;
        text = set_root_key(text, "rapid_in_position_time", 0.07).text;
        text = set_cascade(text, "continuous", 3).text;
        text = set_entry_key(text, "corner_axis_velocity_delta", "continuous", 450).text;
        text = scale_everywhere(text, "cut_accel", 1.5);
        const std::vector<std::string> measured = {"program_overhead", "rapid_velocity"};
        return append_measured(text, measured);
    };
    auto without_cr = [](std::string text) {
        std::erase(text, '\r');
        return text;
    };
    auto bare_line_feeds = [](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < text.size(); ++i) n += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
        return n;
    };
    const std::string lf_written = write_all(lf);
    EXPECT_EQ(lf_written.find('\r'), std::string::npos);
    ASSERT_TRUE(parse_machine(lf_written).ok());

    std::string unended = crlf(lf);
    if (unended.ends_with("\r\n")) unended.resize(unended.size() - 2);
    const std::string bom = "\xEF\xBB\xBF";
    const std::pair<const char*, std::string> files[] = {
        {"CR LF", crlf(lf)}, {"CR LF, no final line end", unended}, {"byte-order mark", bom + crlf(lf)}};
    for (const auto& [label, text] : files) {
        SCOPED_TRACE(label);
        const std::string written = write_all(text);
        EXPECT_EQ(bare_line_feeds(written), 0u);
        EXPECT_EQ(without_cr(written), (written.starts_with(bom) ? bom : "") + lf_written);
        const ConfigResult<Machine> m = parse_machine(written);
        ASSERT_TRUE(m.ok()) << m.error().display();
        EXPECT_DOUBLE_EQ(m->rapid_in_position_time, 0.07);
        EXPECT_EQ(m->measured.size(), 2u);
    }
    // A key on the first line, after the mark, is found; the mark stays.
    const EditResult first = set_root_key(bom + "rapid_in_position_time = 0.06\r\n[x]\r\n", "rapid_in_position_time", 0.05);
    EXPECT_EQ(first.count, 1u);
    EXPECT_EQ(first.text, bom + "rapid_in_position_time = 0.050000\r\n[x]\r\n");
    // A last line cut after its carriage return is ended, not doubled.
    EXPECT_EQ(append_measured("a = 1\r\nb = 2\r", std::vector<std::string>{"b"}),
              "a = 1\r\nb = 2\r\n\r\n[[measured]]\r\nkey = \"b\"\r\n");
}

TEST(ScaleEverywhere, ScalesEveryNumericKeyLineAndKeepsTheRest) {
    struct Case {
        const char* label;
        std::string text;
        std::string scaled;
    };
    const Case cases[] = {
        {"comment kept, CR LF kept", "  cut_accel = 1500   # X\r\n", "  cut_accel = 3000.000000   # X\r\n"},
        {"no blanks around =", "cut_accel=1200\n", "cut_accel = 2400.000000\n"},
        {"in every section", "[a]\ncut_accel = 1\n[[b]]\ncut_accel = 2", "[a]\ncut_accel = 2.000000\n[[b]]\ncut_accel = 4.000000"},
        {"comment line", "# cut_accel = 9\n", "# cut_accel = 9\n"},
        {"value does not read", "cut_accel = ?\ncut_accel = \"5\"\n", "cut_accel = ?\ncut_accel = \"5\"\n"},
        {"longer key", "cut_accel_x = 5\n", "cut_accel_x = 5\n"},
        {"empty text", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(scale_everywhere(c.text, "cut_accel", 2.0), c.scaled);
    }
}

TEST(KeyLineValue, ReadsTheValueTextOfAKeyLine) {
    struct Case {
        const char* line;
        std::optional<std::string_view> value;
    };
    const Case cases[] = {
        {"cut_accel = 1500 # X", "1500"},
        {"\u3000 cut_accel\t=\t2000.5  ", "2000.5"},
        {"cut_accel =", ""},
        {"cut_accel_x = 5", std::nullopt},
        {"# cut_accel = 9", std::nullopt},
        {"[cut_accel]", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(key_line_value(c.line, "cut_accel"), c.value);
    }
}

}  // namespace
}  // namespace tarn
