#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tarn/dialect/codes.hpp"
#include "tarn/dialect/dialect.hpp"

namespace tarn {
namespace {

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find(sep, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return parts;
}

std::vector<std::vector<std::string>> rows(const std::string& text) {
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::vector<std::string>> out;
    for (const std::string& line : split(text.substr(0, text.size() - 1), '\n')) out.push_back(split(line, '\t'));
    return out;
}

const std::vector<std::string>* find(const std::vector<std::vector<std::string>>& table, std::size_t column,
                                     const std::string& value) {
    for (const auto& row : table) {
        if (row.size() > column && row[column] == value) return &row;
    }
    return nullptr;
}

TEST(Codes, FormatCode) {
    EXPECT_EQ(format_code(CodeKind::G, 0), "G00");
    EXPECT_EQ(format_code(CodeKind::G, 5410), "G54.1");
    EXPECT_EQ(format_code(CodeKind::G, 4340), "G43.4");
    EXPECT_EQ(format_code(CodeKind::G, 1205), "G12.05");
    EXPECT_EQ(format_code(CodeKind::G, 33100), "G331");
    EXPECT_EQ(format_code(CodeKind::M, 3), "M03");
    EXPECT_EQ(format_code(CodeKind::M, 140), "M140");
}

TEST(Codes, CatalogueCoversEveryTableRow) {
    const ControllerFamily families[] = {ControllerFamily::Fanuc, ControllerFamily::Siemens, ControllerFamily::Heidenhain};
    for (ControllerFamily family : families) {
        SCOPED_TRACE(static_cast<int>(family));
        const Dialect dialect = dialect_for_family(family);
        std::size_t counts[3] = {0, 0, 0};
        for (const CatalogueEntry& entry : code_catalogue(family)) {
            ++counts[static_cast<int>(entry.kind)];
            EXPECT_LT(entry.category, code_categories().size());
            EXPECT_FALSE(entry.description.zh.empty());
        }
        EXPECT_EQ(counts[0], dialect.g_codes.size());
        EXPECT_EQ(counts[1], dialect.m_codes.size());
        EXPECT_EQ(counts[2], dialect.named.size());
        // Every catalogue entry is known to its dialect: G and named entries all list.
        EXPECT_EQ(rows(support_table(Lang::En, family)).size(), code_catalogue(family).size());
    }
}

TEST(Codes, ListingRows) {
    const struct {
        ControllerFamily family;
        Lang lang;
        std::string code;
        std::vector<std::string> row;
    } cases[] = {
        {ControllerFamily::Fanuc, Lang::En, "G00",
         {"G", "G00", "motion", "Motion and interpolation", "Rapid positioning", "full", ""}},
        {ControllerFamily::Fanuc, Lang::ZhHant, "G54.1",
         {"G", "G54.1", "coord", "座標系與座標變換", "附加工件座標系", "partial", "機台檔沒定義的偏置當作零"}},
        {ControllerFamily::Fanuc, Lang::Ja, "M03", {"M", "M03", "aux", "補助機能", "主軸正転", "full", ""}},
        {ControllerFamily::Fanuc, Lang::En, "G51",
         {"G", "G51", "coord", "Coordinate systems and transforms", "Scaling", "none",
          "Changes the machine setup and is not modelled yet — you get a diagnostic"}},
        {ControllerFamily::None, Lang::En, "G43.4",
         {"G", "G43.4", "fiveaxis", "Five-axis and tilted working plane", "Tool centre point control, type 1", "partial",
          "Axis positions come from the machine file's kinematic chain"}},
        {ControllerFamily::Siemens, Lang::En, "CIP",
         {"N", "CIP", "motion", "Motion and interpolation", "Circle through an intermediate point", "partial",
          "The intermediate point goes in I1=, J1=, K1=. Computed when all three points lie in the active plane; an "
          "arc inclined in space is not supported yet and produces a diagnostic"}},
        {ControllerFamily::Siemens, Lang::Ja, "CT",
         {"N", "CT", "motion", "移動と補間", "接線移行の円弧", "partial",
          "円は直前の移動の方向と終点から決まります。方向を取れる直前の移動がない場合は診断が出ます"}},
        {ControllerFamily::Siemens, Lang::En, "G331",
         {"G", "G331", "motion", "Motion and interpolation", "Rigid tapping (thread interpolation)", "partial",
          "Spindle synchronisation is not modelled; timed at the programmed feed"}},
        {ControllerFamily::Siemens, Lang::En, "STOPRE",
         {"N", "STOPRE", "precision", "Accuracy and smoothing modes", "Preprocessing stop", "none",
          "It empties the look-ahead and really costs time; not modelled yet"}},
        {ControllerFamily::Heidenhain, Lang::En, "F AUTO",
         {"N", "F AUTO", "feed", "Feed modes", "Feed rate from the TOOL CALL block", "full", ""}},
        {ControllerFamily::Heidenhain, Lang::Ja, "VC",
         {"N", "VC", "feed", "送りモード", "切削速度（m/min）", "none", "未接続です。回転数は S で計算し、診断が出ます"}},
        {ControllerFamily::Heidenhain, Lang::ZhHant, "BLK FORM",
         {"N", "BLK FORM", "aux", "輔助機能", "毛胚定義（只給模擬用，不移動）", "full", ""}},
        {ControllerFamily::Heidenhain, Lang::En, "M103",
         {"M", "M103", "feed", "Feed modes", "Reduced plunging feed", "none",
          "Not supported yet — not timed, and you get a diagnostic"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto table = rows(support_table(c.lang, c.family));
        const auto* row = find(table, 1, c.code);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(*row, c.row);
    }
}

TEST(Codes, ListingOrderAndNamedCommands) {
    const char* order[] = {"motion", "plane", "feed", "coord", "tool", "cycle",
                           "fiveaxis", "ref", "precision", "macro", "aux"};
    const ControllerFamily families[] = {ControllerFamily::Fanuc, ControllerFamily::Siemens, ControllerFamily::Heidenhain};
    for (ControllerFamily family : families) {
        SCOPED_TRACE(static_cast<int>(family));
        const auto table = rows(support_table(Lang::En, family));
        std::size_t next = 0;
        for (const auto& row : table) {
            ASSERT_EQ(row.size(), 7u);
            while (next < std::size(order) && row[2] != order[next]) ++next;
            ASSERT_LT(next, std::size(order)) << row[1];
            if (family == ControllerFamily::Fanuc) {
                EXPECT_NE(row[0], "N");
            }
        }
    }
    constexpr std::string_view kToolWords[] = {"CUT", "CD", "TOFF", "FTOC", "CHKDNO", "TCO", "KONT", "NORM", "GETT",
                                               "GETSELT"};
    // Within a category, G rows come before M rows before named rows.
    const auto siemens = rows(support_table(Lang::En, ControllerFamily::Siemens));
    EXPECT_EQ(siemens.front()[1], "G00");
    const auto* m06 = find(siemens, 1, "M06");
    ASSERT_NE(m06, nullptr);
    EXPECT_EQ((*m06)[2], "tool");
    for (const auto& row : siemens) {
        if (row[2] == "tool" && row[0] == "N") {
            // Siemens's named tool commands are the compensation and tool
            // offset modes, and the functions that give a tool number.
            const bool tool_word = std::any_of(std::begin(kToolWords), std::end(kToolWords),
                                               [&](std::string_view w) { return row[1].starts_with(w); });
            EXPECT_TRUE(tool_word) << row[1];
        }
    }
}

TEST(Codes, MatrixRows) {
    const std::string nbsp = "\xC2\xA0";
    const auto matrix = rows(support_matrix(Lang::En));
    for (const auto& row : matrix) ASSERT_EQ(row.size(), 9u);
    const struct {
        std::string label;
        std::vector<std::string> row;
    } cases[] = {
        {"Tapping", {"cycle", "Canned cycles", "Tapping", "G84", "yes", "CYCLE84", "yes", "G206 G207", "yes yes"}},
        {"Tilted working plane",
         {"fiveaxis", "Five-axis and tilted working plane", "Tilted working plane", "G68.2", "yes", "CYCLE800(…)", "no",
          "G80 PLANE", "no no"}},
        {"Cancel tilted working plane",
         {"fiveaxis", "Five-axis and tilted working plane", "Cancel tilted working plane", "G69", "yes", "CYCLE800()",
          "yes", "PLANE" + nbsp + "RESET", "yes"}},
        {"Tool centre point control (RTCP)",
         {"fiveaxis", "Five-axis and tilted working plane", "Tool centre point control (RTCP)", "G43.4 G43.5", "yes yes",
          "TRAORI", "yes", "M128 FUNCTION" + nbsp + "TCPM", "yes yes"}},
        {"Drilling with dwell",
         {"cycle", "Canned cycles", "Drilling with dwell", "G82", "yes", "CYCLE82", "yes", "", "na"}},
        {"Tangential arc",
         {"motion", "Motion and interpolation", "Tangential arc", "", "na", "CT", "yes", "G06", "yes"}},
        {"Return from subprogram",
         {"aux", "Miscellaneous functions", "Return from subprogram", "M99", "yes", "M17 RET", "yes yes",
          "LBL" + nbsp + "0", "yes"}},
        {"Subprogram call",
         {"aux", "Miscellaneous functions", "Subprogram call", "M98", "yes", "L…", "yes", "CALL" + nbsp + "LBL",
          "yes"}},
        // Shared by description (Siemens) and by mark (Heidenhain).
        {"Rapid positioning",
         {"motion", "Motion and interpolation", "Rapid positioning", "G00", "yes", "G00", "yes", "G00", "yes"}},
        // Marked different on both: Fanuc G53 is a concept; G74 differs on Siemens.
        {"Left-hand tapping cycle",
         {"cycle", "Canned cycles", "Left-hand tapping cycle", "G74", "yes", "", "na", "", "na"}},
        {"Reference point approach",
         {"ref", "Reference position return", "Reference point approach", "", "na", "G74", "no", "", "na"}},
        // A Heidenhain G28 mirror is a concept, so the Fanuc G28 row stays alone.
        {"Reference position return",
         {"ref", "Reference position return", "Reference position return", "G28", "yes", "", "na", "", "na"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto* row = find(matrix, 2, c.label);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(*row, c.row);
    }
    // Categories follow the listing order, and the first row is a motion row.
    EXPECT_EQ(matrix.front()[0], "motion");
    EXPECT_EQ(matrix.back()[0], "aux");
    // Labels follow the language.
    const auto zh = rows(support_matrix(Lang::ZhHant));
    EXPECT_NE(find(zh, 2, "攻牙"), nullptr);
    EXPECT_EQ(zh.size(), matrix.size());
}

}  // namespace
}  // namespace tarn
