// `tarn codes [--lang ...] [--controller ...] [--tsv] [--matrix]`: the G and M
// codes and named commands a controller understands, and how far.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tarn/cli/commands.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/core/localized.hpp"
#include "tarn/dialect/codes.hpp"
#include "tarn/session/controller.hpp"

namespace tarn::cli {

namespace {

std::optional<Lang> listing_lang(std::string_view word) {
    if (word == "zh" || word == "zh-Hant") return Lang::ZhHant;
    if (word == "en") return Lang::En;
    if (word == "ja") return Lang::Ja;
    return std::nullopt;
}

// A switch counts wherever it stands after the command word.
bool has_switch(Args args, std::string_view name) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == name) return true;
    }
    return false;
}

// The seven tab-separated fields of one listing line; fields a line lacks stay empty.
std::array<std::string_view, 7> split_fields(std::string_view line) {
    std::array<std::string_view, 7> fields{};
    std::size_t at = 0;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::size_t tab = line.find('\t', at);
        if (tab == std::string_view::npos || k + 1 == fields.size()) {
            fields[k] = line.substr(at);
            break;
        }
        fields[k] = line.substr(at, tab - at);
        at = tab + 1;
    }
    return fields;
}

// What the level marks mean, in the listing's language.
constexpr LocalizedText kLegend{
    "  （空白）照它的語意算\u3000! 算，但有一件事要知道\u3000x 認得它、報一則診斷、不猜\n"
    "  沒有列在這裡的碼會被當成未知碼，同樣報一則診斷 —— 不會被靜默忽略\n",
    "  (blank) timed by its meaning   ! timed, with one thing to know   x recognised, reported, not guessed\n"
    "  A code not listed here is an unknown code and is reported too — never silently ignored\n",
    "  （空白）意味どおりに計算\u3000! 計算するが注意点が一つある\u3000x 認識し、診断を一件出し、推測しない\n"
    "  ここに載っていないコードは未知のコードとして扱い、同じく診断を一件出します —— 黙って無視することはありません\n"};

std::string_view level_mark(std::string_view level) {
    if (level == "full") return "  ";
    if (level == "partial") return "! ";
    return "x ";
}

}  // namespace

std::string codes_console_table(std::string_view listing, Lang lang) {
    std::string out;
    std::string_view category;  // the first line is compared with an empty name
    std::size_t at = 0;
    while (at < listing.size()) {
        std::size_t end = listing.find('\n', at);
        if (end == std::string_view::npos) end = listing.size();
        std::string_view line = listing.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::array<std::string_view, 7> fields = split_fields(line);
        const std::string_view code = fields[1];
        const std::string_view name = fields[3];
        const std::string_view description = fields[4];
        const std::string_view level = fields[5];
        const std::string_view note = fields[6];
        if (name != category) {
            out.push_back('\n');
            out.append(name);
            out.push_back('\n');
            category = name;
        }
        out.append("  ");
        out.append(level_mark(level));
        append_pad_right(out, code, 8);
        out.append(description);
        out.push_back('\n');
        if (!note.empty()) {
            out.append("            ");
            out.append(note);
            out.push_back('\n');
        }
    }
    out.push_back('\n');
    out.append(pick_text(lang, kLegend));
    return out;
}

ExitStatus list_codes(Args args, Streams io) {
    Lang lang = Lang::ZhHant;
    if (const std::optional<std::string> value = option_value(args, "--lang")) {
        const std::optional<Lang> chosen = listing_lang(*value);
        if (!chosen) {
            print_err(io, fill("不認得的語言「{}」—— 只能是 zh、en 或 ja\n", {display_text(*value)}));
            return kStatusUsage;
        }
        lang = *chosen;
    }
    ControllerFamily family = ControllerFamily::Fanuc;
    if (const std::optional<std::string> value = option_value(args, "--controller")) {
        family = controller_family(*value);
        if (family == ControllerFamily::None) {
            print_err(io, fill("不認得的控制器「{}」—— 只能是 {}\n", {display_text(*value), family_names_joined()}));
            return kStatusUsage;
        }
    }
    if (has_switch(args, "--matrix")) {
        // All three controllers side by side: the controller choice does not enter.
        print_out(io, support_matrix(lang));
        return kStatusOk;
    }
    const std::string listing = support_table(lang, family);
    if (has_switch(args, "--tsv")) {
        print_out(io, listing);
        return kStatusOk;
    }
    print_out(io, codes_console_table(listing, lang));
    return kStatusOk;
}

}  // namespace tarn::cli
