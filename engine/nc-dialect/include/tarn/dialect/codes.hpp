#pragma once
// The supported-codes listing: which G codes, M codes and named commands each
// controller family understands and how far, and the three controllers set
// side by side by function.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tarn/core/lang.hpp"
#include "tarn/core/syntax_options.hpp"

namespace tarn {

enum class SupportLevel : std::uint8_t { Full = 0, Partial = 1, None = 2 };

// "full", "partial" or "none".
std::string_view support_level_name(SupportLevel level);

// Categories of the code catalogue, by index: 0 motion, 1 coord, 2 plane,
// 3 feed, 4 tool, 5 cycle, 6 fiveaxis, 7 ref, 8 precision, 9 macro, 10 aux.
struct CodeCategory {
    std::string_view key;
    LocalizedText name;
};
std::span<const CodeCategory> code_categories();

// The order in which both listings present the categories (indexes).
std::span<const std::uint8_t> listing_category_order();

enum class CodeKind : std::uint8_t { G = 0, M = 1, Named = 2 };

// One entry of a controller's built-in code catalogue. G codes are keyed as
// the G number x 100 (G54.1 -> 5410), M codes by their number; a named entry
// holds the command name. An entry with a note (note.zh not empty) lists as
// partly supported unless its command is not modelled at all.
struct CatalogueEntry {
    CodeKind kind = CodeKind::G;
    std::uint32_t code = 0;
    std::string_view name;
    std::uint8_t category = 0;
    LocalizedText description;
    LocalizedText note;

    constexpr bool has_note() const { return !note.zh.empty(); }
};

// The catalogue of a family, in catalogue order; None counts as Fanuc.
std::span<const CatalogueEntry> code_catalogue(ControllerFamily family);

// "G00", "G54.1", "G12.05", "M03"; a named entry's name as it stands.
std::string format_code(CodeKind kind, std::uint32_t code);

// One controller's listing: one line per known code, seven tab-separated
// fields (kind "G"/"M"/"N", code, category key, category name, description,
// support level, note), each line ended by a line feed, no header.
std::string support_table(Lang lang, ControllerFamily family);

// The three controllers side by side: one line per function, nine
// tab-separated fields (category key, category name, label, then code cell and
// support cell for Fanuc, Siemens and Heidenhain), no header.
std::string support_matrix(Lang lang);

}  // namespace tarn
