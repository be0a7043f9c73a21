#include "tarn/dialect/codes.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "tarn/core/localized.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/dialect/dialect.hpp"

namespace tarn {
namespace {

constexpr CodeCategory kCategories[] = {
    {"motion", {"運動與插補", "Motion and interpolation", "移動と補間"}},
    {"coord", {"座標系與座標變換", "Coordinate systems and transforms", "座標系と座標変換"}},
    {"plane", {"平面、單位與座標型式", "Planes, units and coordinate mode", "平面・単位・座標指令"}},
    {"feed", {"進給模式", "Feed modes", "送りモード"}},
    {"tool", {"刀具補正", "Tool compensation", "工具補正"}},
    {"cycle", {"固定循環", "Canned cycles", "固定サイクル"}},
    {"fiveaxis", {"五軸與傾斜工作平面", "Five-axis and tilted working plane", "5 軸と傾斜面加工"}},
    {"ref", {"參考點回歸", "Reference position return", "原点復帰"}},
    {"precision", {"精度與平滑模式", "Accuracy and smoothing modes", "精度・平滑モード"}},
    {"macro", {"巨集", "Macros", "マクロ"}},
    {"aux", {"輔助機能", "Miscellaneous functions", "補助機能"}},
};
constexpr std::uint8_t kListingOrder[] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10};

// The family whose tables a listing reads: none (and any unknown byte) is Fanuc.
ControllerFamily listing_family(ControllerFamily family) {
    if (family == ControllerFamily::Siemens || family == ControllerFamily::Heidenhain) return family;
    return ControllerFamily::Fanuc;
}

SupportLevel level_of(const CodeCommand& command, bool has_note) {
    if (command.tag == CodeCommandTag::Unsupported || command.tag == CodeCommandTag::UnsupportedSetup) {
        return SupportLevel::None;
    }
    return has_note ? SupportLevel::Partial : SupportLevel::Full;
}

void append_two_digits(std::string& out, std::uint32_t value) {
    if (value < 10) out.push_back('0');
    out.append(format_uint(value));
}

// One row of a listing, kept as data so that the matrix need not read text back.
struct ListingRow {
    const CatalogueEntry* entry = nullptr;
    std::string code;
    SupportLevel level = SupportLevel::Full;
};

std::vector<ListingRow> listing_rows(ControllerFamily family) {
    family = listing_family(family);
    const Dialect dialect = dialect_for_family(family);
    const std::span<const CatalogueEntry> catalogue = code_catalogue(family);
    std::vector<ListingRow> rows;
    rows.reserve(catalogue.size());
    for (std::uint8_t category : kListingOrder) {
        for (const CatalogueEntry& entry : catalogue) {
            if (entry.category != category || entry.kind != CodeKind::G) continue;
            if (entry.code > 10000u * 100u) continue;
            const std::optional<CodeCommand> command = find_g_code(dialect, entry.code);
            if (!command) continue;
            rows.push_back({&entry, format_code(CodeKind::G, entry.code), level_of(*command, entry.has_note())});
        }
        for (const CatalogueEntry& entry : catalogue) {
            if (entry.category != category || entry.kind != CodeKind::M) continue;
            const MCodeEntry* row = nullptr;
            if (entry.code <= 10000) {
                for (const MCodeEntry& m : dialect.m_codes) {
                    if (m.code == entry.code) {
                        row = &m;
                        break;
                    }
                }
            }
            SupportLevel level = entry.has_note() ? SupportLevel::Partial : SupportLevel::Full;
            if (row == nullptr || row->command.tag == MFunctionTag::Unsupported) level = SupportLevel::None;
            rows.push_back({&entry, format_code(CodeKind::M, entry.code), level});
        }
        if (family == ControllerFamily::Fanuc) continue;
        for (const CatalogueEntry& entry : catalogue) {
            if (entry.category != category || entry.kind != CodeKind::Named) continue;
            const std::optional<CodeCommand> command = find_named_command(dialect, entry.name);
            if (!command) continue;
            rows.push_back({&entry, std::string(entry.name), level_of(*command, entry.has_note())});
        }
    }
    return rows;
}

constexpr std::string_view kKindNames[] = {"G", "M", "N"};

// ---- matrix ---------------------------------------------------------------

enum class Mode : std::uint8_t { Derived, Yes, No };

struct ConceptCode {
    std::string_view code;
    std::string_view shown;  // empty: the code itself
    Mode mode = Mode::Derived;

    constexpr ConceptCode(std::string_view c, std::string_view s = {}, Mode m = Mode::Derived)
        : code(c), shown(s), mode(m) {}
};

struct CodeConcept {
    std::uint8_t category = 0;
    LocalizedText label;
    std::span<const ConceptCode> codes[3];  // Fanuc, Siemens, Heidenhain
};

using CC = ConceptCode;
constexpr CC c81[] = {{"G81"}}, s81[] = {{"CYCLE81"}}, h200[] = {{"G200"}};
constexpr CC c82[] = {{"G82"}}, s82[] = {{"CYCLE82"}};
constexpr CC c83[] = {{"G83"}}, s83[] = {{"CYCLE83"}}, h205[] = {{"G205"}};
constexpr CC c84[] = {{"G84"}}, s84[] = {{"CYCLE84"}}, h206[] = {{"G206"}, {"G207"}};
constexpr CC c85[] = {{"G85"}}, s85[] = {{"CYCLE85"}}, h201[] = {{"G201"}};
constexpr CC c80[] = {{"G80"}}, smcall[] = {{"MCALL"}};
constexpr CC c434[] = {{"G43.4"}, {"G43.5"}}, straori[] = {{"TRAORI"}}, htcpm[] = {{"M128"}, {"FUNCTION TCPM"}};
constexpr CC c49[] = {{"G49"}}, strafoof[] = {{"TRAFOOF"}}, hreset[] = {{"M129"}, {"FUNCTION RESET"}};
constexpr CC c682[] = {{"G68.2"}}, s800on[] = {{"CYCLE800", "CYCLE800(…)", Mode::No}}, hplane[] = {{"G80"}, {"PLANE"}};
constexpr CC c69[] = {{"G69"}}, s800off[] = {{"CYCLE800", "CYCLE800()", Mode::Yes}}, hplanereset[] = {{"PLANE RESET"}};
constexpr CC c20[] = {{"G20"}, {"G70"}}, s70[] = {{"G70"}, {"G700"}}, h70[] = {{"G70"}};
constexpr CC c21[] = {{"G21"}, {"G71"}}, s71[] = {{"G71"}, {"G710"}}, h71[] = {{"G71"}};
constexpr CC c96[] = {{"G96"}}, s96[] = {{"G96"}, {"G961"}, {"G962"}};
constexpr CC c97[] = {{"G97"}}, s97[] = {{"G97"}, {"G971"}, {"G972"}, {"G973"}};
constexpr CC c61[] = {{"G61"}}, s60[] = {{"G60"}};
constexpr CC c52[] = {{"G52"}}, strans[] = {{"TRANS"}};
constexpr CC c68[] = {{"G68"}}, srot[] = {{"ROT"}}, h73[] = {{"G73"}};
constexpr CC c51[] = {{"G51"}}, sscale[] = {{"SCALE"}}, h72[] = {{"G72"}};
constexpr CC c53[] = {{"G53"}}, hm91[] = {{"M91"}};
constexpr CC c99[] = {{"M99"}}, sret[] = {{"M17"}, {"RET"}}, hlbl0[] = {{"LBL", "LBL 0"}};
constexpr CC c98[] = {{"M98"}}, sproc_l[] = {{"PROC", "L…"}}, hcalllbl[] = {{"CALL LBL"}};
constexpr CC c65[] = {{"G65"}}, sproc[] = {{"PROC"}};
constexpr CC sct[] = {{"CT"}}, h06[] = {{"G06"}};
constexpr CC smirror[] = {{"MIRROR"}}, h28[] = {{"G28"}};

const CodeConcept kConcepts[] = {
    {5, {"鑽孔", "Drilling", "ドリル加工"}, {c81, s81, h200}},
    {5, {"鑽孔（孔底停留）", "Drilling with dwell", "ドリル加工（穴底ドウェル）"}, {c82, s82, {}}},
    {5, {"啄鑽", "Peck drilling", "深穴ドリル（ペック）"}, {c83, s83, h205}},
    {5, {"攻牙", "Tapping", "タッピング"}, {c84, s84, h206}},
    {5, {"搪孔（進給退刀）", "Boring, feed out", "ボーリング（切削送り戻し）"}, {c85, s85, h201}},
    {5, {"取消固定循環", "Cancel canned cycle", "固定サイクルキャンセル"}, {c80, smcall, {}}},
    {6, {"刀尖點控制（RTCP）", "Tool centre point control (RTCP)", "工具先端点制御（RTCP）"}, {c434, straori, htcpm}},
    {6, {"取消刀尖點控制", "Cancel tool centre point control", "工具先端点制御キャンセル"}, {c49, strafoof, hreset}},
    {6, {"傾斜工作平面", "Tilted working plane", "傾斜面加工"}, {c682, s800on, hplane}},
    {6, {"取消傾斜工作平面", "Cancel tilted working plane", "傾斜面加工キャンセル"}, {c69, s800off, hplanereset}},
    {4, {"刀長補正取消", "Tool length compensation cancel", "工具長補正キャンセル"}, {c49, {}, {}}},
    {2, {"英吋輸入", "Inch input", "インチ入力"}, {c20, s70, h70}},
    {2, {"公釐輸入", "Metric input", "メートル入力"}, {c21, s71, h71}},
    {3, {"恆線速控制", "Constant surface speed control", "周速一定制御"}, {c96, s96, {}}},
    {3, {"取消恆線速控制", "Cancel constant surface speed control", "周速一定制御キャンセル"}, {c97, s97, {}}},
    {8, {"精確停止模式", "Exact stop mode", "正確停止モード"}, {c61, s60, {}}},
    {1, {"可程式零點偏置", "Programmable zero offset", "プログラマブルゼロオフセット"}, {c52, strans, {}}},
    {1, {"座標旋轉", "Coordinate rotation", "座標回転"}, {c68, srot, h73}},
    {1, {"縮放", "Scaling", "スケーリング"}, {c51, sscale, h72}},
    {1, {"機械座標指令（單次）", "Machine coordinates (one block)", "機械座標指令（ワンショット）"}, {c53, {}, hm91}},
    {10, {"副程式返回", "Return from subprogram", "サブプログラム復帰"}, {c99, sret, hlbl0}},
    {10, {"呼叫子程式", "Subprogram call", "サブプログラム呼び出し"}, {c98, sproc_l, hcalllbl}},
    {9, {"巨集呼叫（帶引數）", "Macro call with arguments", "マクロ呼び出し（引数付き）"}, {c65, sproc, {}}},
    {0, {"切線過渡的圓弧", "Tangential arc", "接線方向に接続する円弧"}, {{}, sct, h06}},
    {1, {"鏡射", "Mirror image", "ミラーイメージ"}, {{}, smirror, h28}},
};
constexpr std::size_t kConceptCount = std::size(kConcepts);

struct SharedMarks {
    std::span<const std::string_view> same;
    std::span<const std::string_view> different;
};
constexpr std::string_view kSiemensSame[] = {"G70", "G71", "G90", "G91", "G94", "G95", "G40",
                                             "G41", "G42", "G09", "G64", "M30", "G96", "G97"};
constexpr std::string_view kSiemensDifferent[] = {"G53", "G74", "G63"};
constexpr std::string_view kHeidenhainSame[] = {"G00", "G01", "G02", "G03", "G04", "G17", "G18", "G19",
                                                "G70", "G71", "G90", "G91", "G40", "G41", "G42", "M30"};
constexpr std::string_view kHeidenhainDifferent[] = {"G15", "G16", "G28", "G29", "G30", "G43", "G44", "G51",
                                                     "G53", "G54", "G73", "G80", "G98", "G99", "M99"};

bool contains(std::span<const std::string_view> list, std::string_view code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

bool concept_has(std::span<const ConceptCode> codes, std::string_view code) {
    for (const ConceptCode& c : codes) {
        if (c.code == code) return true;
    }
    return false;
}

const ListingRow* find_row(const std::vector<ListingRow>& rows, std::string_view code) {
    for (const ListingRow& row : rows) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// Fanuc codes that mean the same on the other controller: listed there with
// the same Chinese description or marked same, and never marked different.
std::vector<std::string_view> shared_codes(const std::vector<ListingRow>& fanuc, const std::vector<ListingRow>& other,
                                           SharedMarks marks) {
    std::vector<std::string_view> shared;
    for (const ListingRow& row : fanuc) {
        if (contains(marks.different, row.code)) continue;
        const ListingRow* there = find_row(other, row.code);
        if (there == nullptr) continue;
        if (there->entry->description.zh == row.entry->description.zh || contains(marks.same, row.code)) {
            shared.push_back(row.code);
        }
    }
    return shared;
}

struct Cell {
    std::string codes;
    std::string support;
};

void add_to_cell(Cell& cell, std::string_view code, bool yes) {
    if (!cell.codes.empty()) {
        cell.codes.push_back(' ');
        cell.support.push_back(' ');
    }
    // Blanks inside a code become no-break spaces so that a cell splits only between codes.
    for (char c : code) {
        if (c == ' ') {
            cell.codes.append("\xC2\xA0");
        } else {
            cell.codes.push_back(c);
        }
    }
    cell.support.append(yes ? "yes" : "no");
}

struct MatrixRow {
    std::uint8_t category = 0;
    std::string_view label;
    Cell cells[3];
};

// The listings of Fanuc, Siemens and Heidenhain, in the matrix's column order.
using MatrixListings = std::array<std::vector<ListingRow>, 3>;
// Codes per column.
using MatrixCodes = std::array<std::vector<std::string_view>, 3>;

bool in_any_concept(std::size_t family, std::string_view code) {
    for (const CodeConcept& c : kConcepts) {
        if (concept_has(c.codes[family], code)) return true;
    }
    return false;
}

// Where each concept goes: before the Fanuc row of that index, fanuc.size()
// for the end; a concept none of whose first codes Fanuc lists goes where
// the one before it goes.
std::array<std::size_t, kConceptCount> concept_places(const std::vector<ListingRow>& fanuc) {
    std::array<std::size_t, kConceptCount> place{};
    for (std::size_t i = 0; i < kConceptCount; ++i) {
        place[i] = fanuc.size();
        bool found = false;
        for (std::size_t r = 0; r < fanuc.size() && !found; ++r) {
            if (fanuc[r].entry->category == kConcepts[i].category && concept_has(kConcepts[i].codes[0], fanuc[r].code)) {
                place[i] = r;
                found = true;
            }
        }
        if (!found && i > 0) place[i] = place[i - 1];
    }
    return place;
}

// The row of a concept: its codes in every family that lists them; nothing
// when no family lists any.
std::optional<MatrixRow> concept_row(const CodeConcept& concept_entry, const MatrixListings& listings, Lang lang) {
    MatrixRow row;
    row.category = concept_entry.category;
    row.label = pick_text(lang, concept_entry.label);
    bool any = false;
    for (std::size_t f = 0; f < 3; ++f) {
        for (const ConceptCode& code : concept_entry.codes[f]) {
            const ListingRow* listed = find_row(listings[f], code.code);
            if (listed == nullptr) continue;
            const bool yes = code.mode == Mode::Derived ? listed->level != SupportLevel::None : code.mode == Mode::Yes;
            add_to_cell(row.cells[f], code.shown.empty() ? code.code : code.shown, yes);
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return row;
}

// The row of a Fanuc code outside every concept, with the same code of the
// other families where it means the same (`shared`); those codes go into
// `used`.
MatrixRow fanuc_code_row(const ListingRow& frow, const MatrixListings& listings, const MatrixCodes& shared,
                         MatrixCodes& used, Lang lang) {
    MatrixRow row;
    row.category = frow.entry->category;
    row.label = pick_text(lang, frow.entry->description);
    add_to_cell(row.cells[0], frow.code, frow.level != SupportLevel::None);
    for (std::size_t f = 1; f < 3; ++f) {
        const ListingRow* there = find_row(listings[f], frow.code);
        if (there == nullptr || in_any_concept(f, frow.code) || !contains(shared[f], frow.code)) continue;
        add_to_cell(row.cells[f], frow.code, there->level != SupportLevel::None);
        used[f].push_back(frow.code);
    }
    return row;
}

// The rows in Fanuc's listing order: every Fanuc code outside the concepts,
// and every concept before the Fanuc row it belongs to (or at the end).
void append_fanuc_rows(std::vector<MatrixRow>& rows, MatrixCodes& used, const MatrixListings& listings, Lang lang) {
    const std::vector<ListingRow>& fanuc = listings[0];
    // The catalogue entries carry every language, so the Chinese descriptions
    // compared here are those of the Chinese listings whatever `lang` is.
    const MatrixCodes shared = {
        std::vector<std::string_view>{},
        shared_codes(fanuc, listings[1], {kSiemensSame, kSiemensDifferent}),
        shared_codes(fanuc, listings[2], {kHeidenhainSame, kHeidenhainDifferent}),
    };
    const std::array<std::size_t, kConceptCount> place = concept_places(fanuc);
    for (std::size_t r = 0; r <= fanuc.size(); ++r) {
        for (std::size_t i = 0; i < kConceptCount; ++i) {
            if (place[i] != r) continue;
            if (std::optional<MatrixRow> row = concept_row(kConcepts[i], listings, lang)) rows.push_back(std::move(*row));
        }
        if (r == fanuc.size()) break;
        if (in_any_concept(0, fanuc[r].code)) continue;
        rows.push_back(fanuc_code_row(fanuc[r], listings, shared, used, lang));
    }
}

// One row each for the Siemens and Heidenhain codes that are in no concept
// and in no Fanuc row.
void append_other_rows(std::vector<MatrixRow>& rows, const MatrixCodes& used, const MatrixListings& listings,
                       Lang lang) {
    for (std::size_t f = 1; f < 3; ++f) {
        for (const ListingRow& lrow : listings[f]) {
            if (in_any_concept(f, lrow.code) || contains(used[f], lrow.code)) continue;
            MatrixRow row;
            row.category = lrow.entry->category;
            row.label = pick_text(lang, lrow.entry->description);
            add_to_cell(row.cells[f], lrow.code, lrow.level != SupportLevel::None);
            rows.push_back(std::move(row));
        }
    }
}

// The rows by category in listing order, one TAB-separated line each: the
// category's key and name, the label, and per family the codes and their
// support ("na" where the family has none).
std::string write_matrix(const std::vector<MatrixRow>& rows, Lang lang) {
    std::string out;
    for (std::uint8_t category : kListingOrder) {
        for (const MatrixRow& row : rows) {
            if (row.category != category) continue;
            out.append(kCategories[category].key);
            out.push_back('\t');
            out.append(pick_text(lang, kCategories[category].name));
            out.push_back('\t');
            out.append(row.label);
            for (const Cell& cell : row.cells) {
                out.push_back('\t');
                out.append(cell.codes);
                out.push_back('\t');
                out.append(cell.codes.empty() ? std::string_view("na") : std::string_view(cell.support));
            }
            out.push_back('\n');
        }
    }
    return out;
}

}  // namespace

std::string_view support_level_name(SupportLevel level) {
    switch (level) {
        case SupportLevel::Full:
            return "full";
        case SupportLevel::Partial:
            return "partial";
        case SupportLevel::None:
            break;
    }
    return "none";
}

std::span<const CodeCategory> code_categories() { return kCategories; }

std::span<const std::uint8_t> listing_category_order() { return kListingOrder; }

std::string format_code(CodeKind kind, std::uint32_t code) {
    std::string out;
    if (kind == CodeKind::M) {
        out.push_back('M');
        append_two_digits(out, code);
        return out;
    }
    out.push_back('G');
    append_two_digits(out, code / 100);
    const std::uint32_t fraction = code % 100;
    if (fraction != 0) {
        out.push_back('.');
        if (fraction % 10 != 0) {
            append_two_digits(out, fraction);
        } else {
            out.append(format_uint(fraction / 10));
        }
    }
    return out;
}

std::string support_table(Lang lang, ControllerFamily family) {
    std::string out;
    for (const ListingRow& row : listing_rows(family)) {
        const CatalogueEntry& entry = *row.entry;
        const CodeCategory& category = kCategories[entry.category];
        out.append(kKindNames[static_cast<std::size_t>(entry.kind)]);
        out.push_back('\t');
        out.append(row.code);
        out.push_back('\t');
        out.append(category.key);
        out.push_back('\t');
        out.append(pick_text(lang, category.name));
        out.push_back('\t');
        out.append(pick_text(lang, entry.description));
        out.push_back('\t');
        out.append(support_level_name(row.level));
        out.push_back('\t');
        if (entry.has_note()) out.append(pick_text(lang, entry.note));
        out.push_back('\n');
    }
    return out;
}

std::string support_matrix(Lang lang) {
    const MatrixListings listings = {listing_rows(ControllerFamily::Fanuc), listing_rows(ControllerFamily::Siemens),
                                     listing_rows(ControllerFamily::Heidenhain)};
    std::vector<MatrixRow> rows;
    MatrixCodes used;
    append_fanuc_rows(rows, used, listings, lang);
    append_other_rows(rows, used, listings, lang);
    return write_matrix(rows, lang);
}

}  // namespace tarn
