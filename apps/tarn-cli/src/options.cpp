#include "tarn/cli/options.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "tarn/core/text.hpp"

namespace tarn::cli {

namespace {

constexpr std::string_view kValueOptions[] = {
    "--in",     "--cam",     "--job",      "--csv",      "--ext",      "--out",
    "--html",   "--xlsx",    "--date",     "--note",     "--hide",     "--lang",
    "--probe",  "--times",   "--author",   "--travel",   "--machine",  "--company",
    "--dialect", "--customer", "--html-dir", "--interval", "--controller",
};

// The options each command reads, by the command word. A command that is
// not listed reads none.
constexpr std::string_view kEstimateOptions[] = {
    "--machine", "--controller", "--cam",    "--html", "--xlsx", "--company",
    "--customer", "--job",       "--author", "--date", "--note", "--hide",
};
constexpr std::string_view kBatchOptions[] = {"--machine", "--controller", "--csv", "--html-dir", "--ext"};
constexpr std::string_view kWatchOptions[] = {"--machine", "--controller", "--csv",
                                              "--html-dir", "--ext",       "--interval"};
constexpr std::string_view kDumpOptions[] = {"--dialect"};
constexpr std::string_view kCodesOptions[] = {"--lang", "--controller", "--tsv", "--matrix"};
constexpr std::string_view kProbeOptions[] = {"--machine", "--controller"};
constexpr std::string_view kCalibrateOptions[] = {
    "--in",  "--out", "--p2a", "--p2a-runs", "--p2b",        "--p2b-changes",
    "--p3a", "--p3b", "--p3-repeats", "--p9a", "--p9b", "--p9-repeats",
};
// The readings of calibrate, in the order their keys enter the readings text.
constexpr std::span<const std::string_view> kReadingOptions = std::span(kCalibrateOptions).subspan(2);
constexpr std::string_view kFitOptions[] = {"--in", "--out", "--probe", "--travel", "--times"};

struct CommandOptionsRow {
    std::string_view command;
    std::span<const std::string_view> options;
};

constexpr CommandOptionsRow kCommandOptions[] = {
    {"estimate", kEstimateOptions}, {"batch", kBatchOptions},         {"watch", kWatchOptions},
    {"lex", kDumpOptions},          {"parse", kDumpOptions},          {"expand", kDumpOptions},
    {"codes", kCodesOptions},       {"probe", kProbeOptions},         {"calibrate", kCalibrateOptions},
    {"fit-rapid", kFitOptions},     {"fit-cut", kFitOptions},         {"fit-arc", kFitOptions},
};

// Edits (insert, delete, replace, swap of two neighbours) between two short
// words, ASCII case ignored; stops counting past `cap`.
std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t cap) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    if ((n > m ? n - m : m - n) > cap) return cap + 1;
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const bool same = ascii_upper(a[i - 1]) == ascii_upper(b[j - 1]);
            std::size_t best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && ascii_upper(a[i - 1]) == ascii_upper(b[j - 2]) &&
                ascii_upper(a[i - 2]) == ascii_upper(b[j - 1])) {
                best = std::min(best, before[j - 2] + 1);
            }
            current[j] = best;
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[m];
}

bool is_option_word(std::string_view word) { return word.starts_with("--"); }

bool reads(std::span<const std::string_view> options, std::string_view word) {
    return std::find(options.begin(), options.end(), word) != options.end();
}

// Whether `word` takes a value after the command word `command`: every
// option that takes one, and the readings where calibrate reads them.
bool takes_value_in(std::string_view command, std::string_view word) {
    return option_takes_value(word) || (reads(kReadingOptions, word) && reads(command_options(command), word));
}

// The name of a "--name=value" word whose name takes a value for `command`;
// none for any other word.
std::optional<std::string_view> joined_name(std::string_view command, std::string_view word) {
    if (!is_option_word(word)) return std::nullopt;
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = word.substr(0, equals);
    if (!takes_value_in(command, name)) return std::nullopt;
    return name;
}

// Whether `word` names an option of any command, alone or as
// "--name=value": after an option that takes a value it is that option's
// missing value, never the value itself ("--html --xlsx r.xlsx" names two
// options; so does "--csv --html out" for a command that reads no --html).
bool names_an_option(std::string_view word) {
    if (!is_option_word(word)) return false;
    const std::string_view name = word.substr(0, word.find('='));
    if (option_takes_value(name)) return true;
    return std::any_of(std::begin(kCommandOptions), std::end(kCommandOptions),
                       [&](const CommandOptionsRow& row) { return reads(row.options, name); });
}

}  // namespace

OptionWords read_option_words(Args args) {
    OptionWords out;
    if (args.empty()) return out;
    const std::string_view command = args[0];
    const std::span<const std::string_view> known = command_options(command);
    std::vector<std::string_view> seen;  // only an option's first occurrence counts
    const auto first_time = [&](std::string_view name) {
        if (reads(seen, name)) return false;
        seen.push_back(name);
        return true;
    };
    const auto lacks_value = [&](std::string_view name) {
        if (!out.missing_value && reads(known, name)) out.missing_value = std::string(name);
    };
    out.words.reserve(args.size());
    out.words.push_back(args[0]);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (takes_value_in(command, word)) {
            const bool first = first_time(word);
            out.words.push_back(word);
            if (i + 1 < args.size() && !names_an_option(args[i + 1])) {
                out.words.push_back(args[++i]);  // taken as it is, "--" or "=" in it included
                continue;
            }
            if (first) lacks_value(word);
            // Followed by another option: the option stays unread with an
            // empty value, and the next word is read as the option it names.
            if (i + 1 < args.size()) out.words.emplace_back();
            continue;
        }
        if (const std::optional<std::string_view> name = joined_name(command, word)) {
            const std::string_view value = std::string_view(word).substr(name->size() + 1);
            if (first_time(*name) && value.empty()) lacks_value(*name);
            out.words.emplace_back(*name);
            out.words.emplace_back(value);
            continue;
        }
        out.words.push_back(word);
    }
    return out;
}

std::optional<std::string> option_value(Args args, std::string_view name) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != name) continue;
        if (i + 1 < args.size()) return args[i + 1];
        return std::nullopt;
    }
    return std::nullopt;
}

bool option_takes_value(std::string_view word) {
    for (std::string_view name : kValueOptions) {
        if (name == word) return true;
    }
    return false;
}

std::span<const std::string_view> calibration_reading_options() { return kReadingOptions; }

std::span<const std::string_view> command_options(std::string_view command) {
    for (const CommandOptionsRow& row : kCommandOptions) {
        if (row.command == command) return row.options;
    }
    return {};
}

std::optional<std::string_view> nearest_option(std::string_view command, std::string_view word) {
    // Close enough to be a slip of the keys: two edits, one in a short name.
    const std::string_view typed = word.substr(std::min<std::size_t>(2, word.size()));
    const std::size_t cap = typed.size() <= 3 ? 1 : 2;
    std::optional<std::string_view> best;
    std::size_t best_distance = cap + 1;
    for (std::string_view option : command_options(command)) {
        const std::size_t distance = edit_distance(typed, option.substr(2), cap);
        if (distance < best_distance) {
            best = option;
            best_distance = distance;
        }
    }
    return best;
}

bool skips_next_word(std::string_view command, std::string_view word) {
    if (option_takes_value(word)) return true;
    if (!is_option_word(word) || reads(command_options(command), word)) return false;
    const std::optional<std::string_view> meant = nearest_option(command, word);
    return meant && option_takes_value(*meant);
}

std::vector<std::string> unknown_option_lines(Args args) {
    std::vector<std::string> lines;
    if (args.empty()) return lines;
    const std::string_view command = args[0];
    const std::span<const std::string_view> known = command_options(command);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (!is_option_word(word)) continue;
        const bool skips = skips_next_word(command, word);
        if (!reads(known, word)) {
            std::string line = "不認得的選項 ";
            line += word;
            const std::size_t equals = word.find('=');
            const std::string_view name = std::string_view(word).substr(0, equals);
            if (equals != std::string::npos && reads(known, name)) {
                // A switch given a value: options that take one were split
                // into name and value before this.
                line += "（要寫成 ";
                line += name;
                line += "）";
            } else if (const std::optional<std::string_view> meant = nearest_option(command, name)) {
                line += "（是 ";
                line += *meant;
                line += " 嗎？）";
            }
            line += "，已略過";
            lines.push_back(std::move(line));
        }
        if (skips) ++i;  // an option's value is not checked
    }
    return lines;
}

}  // namespace tarn::cli
