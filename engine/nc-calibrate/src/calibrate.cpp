#include "tarn/calibrate/calibrate.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tarn/calibrate/apply.hpp"
#include "tarn/calibrate/probe.hpp"
#include "tarn/config/machine_file.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn {

namespace {

// The standard deviation of a reading taken to whole seconds, √(1/12), and
// of the difference of two such readings, √(1/6).
constexpr double kWholeSecondSigma = 0.28867513459481287;
constexpr double kDifferenceSigma = 0.408248290463863;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

constexpr LocalizedText kNoSeparator{"輸入少了 --- 分隔行", "the input lacks the --- separator line",
                                     "入力に --- の区切り行がありません"};
constexpr LocalizedText kP2KeysMissing{"設定檔的 [non_cutting] 裡找不到那兩個欄位",
                                       "the machine file's [non_cutting] lacks those two fields",
                                       "設定ファイルの [non_cutting] にその2項目がありません"};
constexpr LocalizedText kP3KeyMissing{"設定檔裡找不到 block_processing_time",
                                      "the machine file has no block_processing_time",
                                      "設定ファイルに block_processing_time がありません"};
constexpr LocalizedText kP9KeyMissing{"設定檔的 [non_cutting] 裡找不到 spindle_accel_rpm_per_s",
                                      "the machine file's [non_cutting] has no spindle_accel_rpm_per_s",
                                      "設定ファイルの [non_cutting] に spindle_accel_rpm_per_s がありません"};
constexpr LocalizedText kNoReadings{"至少要給一組讀數（p2a 與 p2b、p3a 與 p3b，或 p9a 與 p9b）",
                                    "give at least one pair of readings (p2a and p2b, p3a and p3b, or p9a and p9b)",
                                    "読み取り値を少なくとも1組入れてください（p2a と p2b、p3a と p3b、または p9a と p9b）"};
constexpr LocalizedText kNotSeconds{"{label} 不是一個有限的非負秒數", "{label} is not a finite, non-negative number of seconds",
                                    "{label}が有限の非負の秒数ではありません"};
constexpr LocalizedText kSwapped{"換刀那一趟（{b} 秒）比不換刀那一趟（{a} 秒）還短 —— 兩趟大概記反了",
                                 "the run with tool changes ({b} s) is shorter than the run without ({a} s) — the two "
                                 "were probably swapped",
                                 "工具交換ありの回（{b} 秒）が工具交換なしの回（{a} 秒）より短くなっています —— 2回の記録が逆のようです"};
constexpr LocalizedText kP2aLabel{"O2001 的平均秒數", "the average seconds of O2001", "O2001 の平均秒数"};
constexpr LocalizedText kP2bLabel{"O2002 的秒數", "the seconds of O2002", "O2002 の秒数"};
constexpr LocalizedText kP3aLabel{"O3010 的秒數", "the seconds of O3010", "O3010 の秒数"};
constexpr LocalizedText kP3bLabel{"O3011 的秒數", "the seconds of O3011", "O3011 の秒数"};
constexpr LocalizedText kP9aLabel{"O9001 的秒數", "the seconds of O9001", "O9001 の秒数"};
constexpr LocalizedText kP9bLabel{"O9002 的秒數", "the seconds of O9002", "O9002 の秒数"};
constexpr std::string_view kNonCutting = "[non_cutting]";
constexpr LocalizedText kNotReadableSeconds{"{name} 的值「{typed}」不是秒數",
                                            "the value “{typed}” of {name} is not a number of seconds",
                                            "{name} の値「{typed}」は秒数ではありません"};
constexpr LocalizedText kNotReadableCount{"{name} 的值「{typed}」不是次數", "the value “{typed}” of {name} is not a count",
                                          "{name} の値「{typed}」は回数ではありません"};

// The keys of the request, in the order of the console's options.
constexpr std::string_view kReadingKeys[] = {
    "p2a", "p2a_runs", "p2b", "p2b_changes", "p3a", "p3b", "p3_repeats", "p9a", "p9b", "p9_repeats",
};

// The value text of the first token "key=...", or nothing without one.
std::optional<std::string_view> reading_token(std::string_view readings_text, std::string_view key) {
    for (std::string_view token : split_white_space(readings_text)) {
        if (token.size() <= key.size() || !token.starts_with(key) || token[key.size()] != '=') continue;
        return token.substr(key.size() + 1);
    }
    return std::nullopt;
}

// The first reading whose value does not read, named as the front end shows
// it: the console's option ("--p2b-changes"), or the key.
std::optional<std::string> first_unreadable(std::string_view readings_text, Lang lang, CalibrationFront front) {
    for (std::string_view key : kReadingKeys) {
        const std::optional<std::string_view> typed = reading_token(readings_text, key);
        if (!typed || typed_reading_reads(*typed, reading_unit(key))) continue;
        std::string name(key);
        if (front == CalibrationFront::Console) {
            for (char& c : name) {
                if (c == '_') c = '-';
            }
            name.insert(0, "--");
        }
        return unreadable_reading(lang, name, *typed, reading_unit(key));
    }
    return std::nullopt;
}

std::string error_reply(std::string_view message) {
    std::string reply = "ERR\n";
    reply.append(message);
    return reply;
}

// Seconds: finite and not below zero (minus zero passes).
std::optional<ReadingError> check_seconds(double value, const LocalizedText& label) {
    if (std::isfinite(value) && value >= 0.0) return std::nullopt;
    return ReadingError{ReadingError::Kind::NotFinite, label, 0.0, 0.0, {}};
}

// The two runs of one probe: the labels of their readings, and the message
// when the B run reads shorter than the A run.
struct ProbePair {
    LocalizedText a_label;
    LocalizedText b_label;
    LocalizedText swapped;
};

constexpr ProbePair kP2 = {kP2aLabel, kP2bLabel, kSwapped};
constexpr ProbePair kP3 = {
    kP3aLabel, kP3bLabel,
    {"O3011 那一趟（{b} 秒）比 O3010 那一趟（{a} 秒）還短 —— 兩趟大概記反了",
     "the O3011 run ({b} s) is shorter than the O3010 run ({a} s) — the two were probably swapped",
     "O3011 の回（{b} 秒）が O3010 の回（{a} 秒）より短くなっています —— 2回の記録が逆のようです"}};
constexpr ProbePair kP9 = {
    kP9aLabel, kP9bLabel,
    {"O9002 那一趟（{b} 秒）比 O9001 那一趟（{a} 秒）還短 —— 兩趟大概記反了",
     "the O9002 run ({b} s) is shorter than the O9001 run ({a} s) — the two were probably swapped",
     "O9002 の回（{b} 秒）が O9001 の回（{a} 秒）より短くなっています —— 2回の記録が逆のようです"}};

std::optional<ReadingError> check_pair(const ProbePair& probe, double a, double b, double slack) {
    if (auto e = check_seconds(a, probe.a_label)) return e;
    if (auto e = check_seconds(b, probe.b_label)) return e;
    if (a > b + slack) return ReadingError{ReadingError::Kind::Swapped, {}, b, a, probe.swapped};
    return std::nullopt;
}

// Above this relative error a value taken from the difference of two runs
// says more about the reading resolution than about the machine: it is not
// written.
constexpr double kMaxRelativeError = 0.20;

// What to say when a value is refused: the value, its relative error, and
// what to run instead.
constexpr LocalizedText kTooUncertain{
    "{what} ±{error}%，超過 20% —— 兩趟的差值太小，沒有寫入。{advice}",
    "{what} ±{error}%, over 20% — the two runs differ too little, so it was not written. {advice}",
    "{what} ±{error}%、20% を超えています —— 2回の差が小さすぎるため、書き込みませんでした。{advice}"};
constexpr LocalizedText kEquallyLong{
    "兩趟一樣長（都是 {a} 秒），算不出{what} —— 沒有寫入。確認兩支程式都跑了、讀數沒有抄成同一個。{advice}",
    "Both runs took equally long ({a} s each), so the {what} cannot be computed — nothing was written. Check that "
    "both programs ran and that the same reading was not copied twice. {advice}",
    "2回の長さが同じ（どちらも {a} 秒）で、{what}を計算できません —— 書き込みませんでした。両方のプログラムを実行したか、"
    "同じ値を書き写していないか確認してください。{advice}"};
constexpr LocalizedText kOutOfRange{
    "由讀數（{readings}）算出來的{what}超出設定檔允許的範圍，沒有寫入：{problem}。請檢查這幾個讀數",
    "The {what} computed from the readings ({readings}) lies outside what the machine file allows, so it was not "
    "written: {problem}. Please check these readings",
    "読み取り値（{readings}）から計算した{what}が設定ファイルの範囲外のため、書き込みませんでした：{problem}。"
    "これらの読み取り値を確認してください"};
constexpr LocalizedText kOverheadWhat{"程式起訖時間", "program start and end time", "プログラム開始・終了時間"};
constexpr LocalizedText kToolChangeWhat{"換刀時間", "tool change time", "工具交換時間"};
constexpr LocalizedText kBlockTimeWhat{"段處理時間", "block processing time", "ブロック処理時間"};
constexpr LocalizedText kSpindleWhat{"主軸升速", "spindle ramp-up", "主軸の立ち上がり"};
constexpr LocalizedText kMoreToolChanges{
    "把換刀那一支的次數加大再跑一次，差值到 60 秒以上最好。",
    "Run the tool-change program again with more tool changes; a difference of 60 s or more is best.",
    "工具交換のプログラムの回数を増やしてもう一度実行してください。差が 60 秒以上あるのが理想です。"};
// The repeat count must reach the calculation too, or the value comes out L
// times too large: the console names its option, the page its field.
constexpr LocalizedText kRepeatAdvice{"把 {programs} 的 M98 那一行改成 L{repeats}，兩支都跑一次，{recompute}",
                                      "Change the M98 line of {programs} to L{repeats}, run both once, {recompute}",
                                      "{programs} の M98 の行を L{repeats} に変え、両方を1回ずつ実行し、{recompute}"};
constexpr LocalizedText kRecomputeConsole{"再用 {option} {repeats} 重算。", "then calculate again with {option} {repeats}.",
                                          "{option} {repeats} で計算し直してください。"};
constexpr LocalizedText kRecomputePage{"把「{field}」改成 {repeats} 再算。",
                                       "then set “{field}” to {repeats} and calculate again.",
                                       "「{field}」を {repeats} にしてから計算し直してください。"};
constexpr LocalizedText kBlockTimeField{"O3010／O3011 的 L 值", "L value of O3010 / O3011", "O3010／O3011 の L 値"};
constexpr LocalizedText kSpindleField{"O9001／O9002 的 L 值", "L value of O9001 / O9002", "O9001／O9002 の L 値"};
constexpr LocalizedText kBlockTimePrograms{"O3010 與 O3011", "O3010 and O3011", "O3010 と O3011"};
constexpr LocalizedText kSpindlePrograms{"O9001 與 O9002", "O9001 and O9002", "O9001 と O9002"};

// "段處理時間 ±2041%，超過 20% —— 兩趟的差值太小，沒有寫入。" and what to run
// instead.
// One decimal, so that a refused ±20.4 % never reads as "±20%, over 20%".
std::string too_uncertain(Lang lang, const LocalizedText& what, double relative_error, std::string_view advice) {
    const std::string error = format_fixed(relative_error * 100.0, 1);
    return render_message(lang, kTooUncertain,
                          {{"what", render_message(lang, what)}, {"error", error}, {"advice", advice}});
}

// Two runs of the same length: there is no difference to divide.
std::string equally_long(Lang lang, const LocalizedText& what, double a, std::string_view advice) {
    return render_message(lang, kEquallyLong,
                          {{"what", render_message(lang, what)}, {"a", format_shortest(a)}, {"advice", advice}});
}

// The repeat count a probe carries on the console and on the page.
struct RepeatNames {
    LocalizedText programs;
    std::string_view option;
    LocalizedText field;
};
constexpr RepeatNames kBlockTimeRepeats{kBlockTimePrograms, "--p3-repeats", kBlockTimeField};
constexpr RepeatNames kSpindleRepeats{kSpindlePrograms, "--p9-repeats", kSpindleField};

std::string repeat_advice(Lang lang, CalibrationFront front, const RepeatNames& names, std::uint64_t repeats) {
    const std::string count = format_uint(repeats);
    const std::string recompute =
        front == CalibrationFront::Console
            ? render_message(lang, kRecomputeConsole, {{"option", names.option}, {"repeats", count}})
            : render_message(lang, kRecomputePage, {{"field", render_message(lang, names.field)}, {"repeats", count}});
    return render_message(lang, kRepeatAdvice,
                          {{"programs", render_message(lang, names.programs)}, {"repeats", count}, {"recompute", recompute}});
}

// Decimals that keep at least four significant digits of `value`, and never
// fewer than `least`: a block time of 2.5 µs must not become 3 µs.
unsigned significant_decimals(double value, unsigned least) {
    if (!(value > 0.0) || !std::isfinite(value)) return least;
    const int digits = 3 - static_cast<int>(std::floor(std::log10(value)));
    return static_cast<unsigned>(std::clamp(digits, static_cast<int>(least), 17));
}

// The repeat count that makes the difference of the two runs about 60 s;
// 0 when it already is. Computed in 64 bits: L may be 4294967295.
std::uint64_t suggested_repeats(std::uint32_t repeats, double d, double r) {
    if (d >= 60.0) return 0;
    const double wanted = std::min(std::ceil(static_cast<double>(repeats) * r), 999.0);
    return std::max<std::uint64_t>(std::uint64_t{repeats} + 1, static_cast<std::uint64_t>(wanted));
}

// The state of one calibration: the machine text as rewritten so far, the
// rows and the measured keys.
struct Calibration {
    Lang lang = Lang::ZhHant;  // of the messages
    CalibrationFront front = CalibrationFront::Page;
    std::string text;
    std::string rows;
    std::vector<std::string> measured;

    // Writes one value; false when the key was not found.
    bool write(std::string_view key, double value, unsigned decimals, std::optional<std::string_view> section) {
        EditResult r = set_section_key(text, key, value, decimals, section);
        text = std::move(r.text);
        return r.count > 0;
    }
    void add(CalibrationRow row) {
        rows += row.line();
        measured.push_back(std::move(row.key));
    }
    // A computed value must lie in the range the machine-file reader holds
    // its key to: one beyond it is refused here, naming the readings it came
    // from, and nothing is written.
    std::optional<std::string> refuse_out_of_range(std::string_view path, std::string_view key, double value,
                                                   const LocalizedText& what,
                                                   std::initializer_list<std::pair<LocalizedText, double>> readings) const {
        const ConfigResult<Unit> checked = check_value_range(path, key, value);
        if (checked.ok()) return std::nullopt;
        std::string shown;
        for (const auto& [label, reading] : readings) {
            if (!shown.empty()) shown += lang == Lang::En ? ", " : "、";
            shown += render_message(lang, label);
            shown += ' ';
            shown += format_shortest(reading);
        }
        return render_message(lang, kOutOfRange,
                              {{"readings", shown}, {"what", render_message(lang, what)}, {"problem", checked.error().display(lang)}});
    }
};

std::optional<std::string> calibrate_p2(const Readings& r, Calibration& c) {
    const double p2a = *r.p2a;
    const double p2b = *r.p2b;
    if (auto e = check_pair(kP2, p2a, p2b, 0.0)) return e->message(c.lang);
    const std::uint32_t runs = count_reading(r.p2a_runs, 5);
    const std::uint32_t changes = count_reading(r.p2b_changes, 20);
    const double d = p2b - p2a;
    const double s = kWholeSecondSigma / std::sqrt(static_cast<double>(runs));

    const double overhead_error = p2a > 0.0 ? s / p2a : kInfinity;
    const double tool_change = d / changes;
    const double tool_change_error = d > 0.0 ? std::sqrt(s * s + 1.0 / 12.0) / d : kInfinity;
    if (d == 0.0) return equally_long(c.lang, kToolChangeWhat, p2a, render_message(c.lang, kMoreToolChanges));
    if (!(tool_change_error <= kMaxRelativeError)) {
        return too_uncertain(c.lang, kToolChangeWhat, tool_change_error, render_message(c.lang, kMoreToolChanges));
    }
    const std::initializer_list<std::pair<LocalizedText, double>> readings = {{kP2aLabel, p2a}, {kP2bLabel, p2b}};
    if (auto e = c.refuse_out_of_range("non_cutting.program_overhead", "program_overhead", p2a, kOverheadWhat, readings)) {
        return e;
    }
    if (auto e = c.refuse_out_of_range("non_cutting.tool_change", "tool_change", tool_change, kToolChangeWhat, readings)) {
        return e;
    }

    const bool overhead_found = c.write("program_overhead", p2a, 4, kNonCutting);
    const bool tool_change_found = c.write("tool_change", tool_change, 4, kNonCutting);
    if (!overhead_found || !tool_change_found) return render_message(c.lang, kP2KeysMissing);
    c.add(CalibrationRow{"program_overhead", p2a, overhead_error, 0, ""});
    c.add(CalibrationRow{"tool_change", tool_change, tool_change_error, 0, ""});
    return std::nullopt;
}

std::optional<std::string> calibrate_p3(const Readings& r, Calibration& c) {
    const double p3a = *r.p3a;
    const double p3b = *r.p3b;
    if (auto e = check_pair(kP3, p3a, p3b, 0.0)) return e->message(c.lang);
    const std::uint32_t repeats = count_reading(r.p3_repeats, 1);
    const double d = p3b - p3a;
    // The B program runs 8000 blocks more than the A program, L times.
    const double value = d / (8000.0 * repeats);
    const double error = d > 0.0 ? kDifferenceSigma / d : kInfinity;
    const std::uint64_t again = suggested_repeats(repeats, d, d > 0.0 ? 60.0 / d : 200.0);
    const std::string advice = repeat_advice(c.lang, c.front, kBlockTimeRepeats, again);
    if (d == 0.0) return equally_long(c.lang, kBlockTimeWhat, p3a, advice);
    if (!(error <= kMaxRelativeError)) return too_uncertain(c.lang, kBlockTimeWhat, error, advice);
    if (auto e = c.refuse_out_of_range("motion_models.block_processing_time", "block_processing_time", value,
                                       kBlockTimeWhat, {{kP3aLabel, p3a}, {kP3bLabel, p3b}})) {
        return e;
    }
    if (!c.write("block_processing_time", value, significant_decimals(value, 6), std::nullopt)) {
        return render_message(c.lang, kP3KeyMissing);
    }

    c.add(CalibrationRow{"block_processing_time", value, error, again, ""});
    return std::nullopt;
}

std::optional<std::string> calibrate_p9(const Readings& r, Calibration& c) {
    const double p9a = *r.p9a;
    const double p9b = *r.p9b;
    // Within 2 s the two runs are the same: the reading resolution is 1 s.
    if (auto e = check_pair(kP9, p9a, p9b, 2.0)) return e->message(c.lang);
    const std::uint32_t repeats = count_reading(r.p9_repeats, 50);
    const double d = p9b - p9a;
    CalibrationRow row{"spindle_accel_rpm_per_s", 0.0, 0.0, 0, ""};
    if (d <= 2.0) {
        // The control does not wait for the spindle: the run-up overlaps the
        // moves after it and costs nothing. 60000 rpm/s stands for "instant".
        row.value = 60000.0;
        row.note = "instant";
    } else {
        // Each pass changes the speed by 3000 rpm twice.
        row.value = 6000.0 * repeats / d;
        row.relative_error = kDifferenceSigma / d;
        row.suggested_repeats = suggested_repeats(repeats, d, 60.0 / d);
        if (!(row.relative_error <= kMaxRelativeError)) {
            return too_uncertain(c.lang, kSpindleWhat, row.relative_error,
                                repeat_advice(c.lang, c.front, kSpindleRepeats, row.suggested_repeats));
        }
    }
    if (auto e = c.refuse_out_of_range("non_cutting.spindle_accel_rpm_per_s", "spindle_accel_rpm_per_s", row.value,
                                       kSpindleWhat, {{kP9aLabel, p9a}, {kP9bLabel, p9b}})) {
        return e;
    }
    if (!c.write("spindle_accel_rpm_per_s", row.value, 4, kNonCutting)) return render_message(c.lang, kP9KeyMissing);
    c.add(std::move(row));
    return std::nullopt;
}

}  // namespace

Readings Readings::read(std::string_view t) {
    Readings r;
    r.p2a = read_reading(t, "p2a");
    r.p2a_runs = read_reading(t, "p2a_runs");
    r.p2b = read_reading(t, "p2b");
    r.p2b_changes = read_reading(t, "p2b_changes");
    r.p3a = read_reading(t, "p3a");
    r.p3b = read_reading(t, "p3b");
    r.p3_repeats = read_reading(t, "p3_repeats");
    r.p9a = read_reading(t, "p9a");
    r.p9b = read_reading(t, "p9b");
    r.p9_repeats = read_reading(t, "p9_repeats");
    return r;
}

std::string CalibrationRow::line() const {
    std::string out = key;
    out += '\t';
    append_shortest(out, value);
    out += '\t';
    append_shortest(out, relative_error);
    out += '\t';
    out += format_uint(suggested_repeats);
    out += '\t';
    out += note;
    out += '\n';
    return out;
}

std::string ReadingError::message(Lang lang) const {
    if (kind == Kind::NotFinite) return render_message(lang, kNotSeconds, {{"label", render_message(lang, label)}});
    std::string b_text;
    std::string a_text;
    append_shortest(b_text, b);
    append_shortest(a_text, a);
    return render_message(lang, swapped, {{"b", b_text}, {"a", a_text}});
}

std::optional<double> read_reading(std::string_view readings_text, std::string_view key) {
    const std::optional<std::string_view> typed = reading_token(readings_text, key);
    if (!typed) return std::nullopt;
    return read_probe_decimal(*typed);
}

std::optional<double> read_typed_reading(std::string_view typed) { return read_probe_decimal(trim_white_space(typed)); }

ReadingUnit reading_unit(std::string_view key) {
    return key.ends_with("_runs") || key.ends_with("_changes") || key.ends_with("_repeats") ? ReadingUnit::Count
                                                                                            : ReadingUnit::Seconds;
}

bool typed_reading_reads(std::string_view typed, ReadingUnit unit) {
    const std::optional<double> value = read_typed_reading(typed);
    if (!value) return false;
    if (unit == ReadingUnit::Seconds) return true;
    return *value >= 1.0 && *value <= 4294967295.0 && std::floor(*value) == *value;
}

std::string unreadable_reading(Lang lang, std::string_view name, std::string_view typed, ReadingUnit unit) {
    return render_message(lang, unit == ReadingUnit::Count ? kNotReadableCount : kNotReadableSeconds,
                          {{"name", name}, {"typed", typed}});
}

std::uint32_t count_reading(std::optional<double> value, std::uint32_t default_count) {
    if (!value) return default_count;
    const double v = std::isnan(*value) ? 1.0 : std::max(*value, 1.0);
    return truncate_to_u32(v);
}

std::string calibrate(std::string_view request, Lang lang, CalibrationFront front) {
    constexpr std::string_view kSeparator = "\n---\n";
    const std::size_t at = request.find(kSeparator);
    if (at == std::string_view::npos) return error_reply(render_message(lang, kNoSeparator));
    if (auto e = first_unreadable(request.substr(0, at), lang, front)) return error_reply(*e);
    const Readings readings = Readings::read(request.substr(0, at));
    Calibration c;
    c.lang = lang;
    c.front = front;
    c.text = std::string(request.substr(at + kSeparator.size()));

    bool any = false;
    if (readings.p2a && readings.p2b) {
        any = true;
        if (auto e = calibrate_p2(readings, c)) return error_reply(*e);
    }
    if (readings.p3a && readings.p3b) {
        any = true;
        if (auto e = calibrate_p3(readings, c)) return error_reply(*e);
    }
    if (readings.p9a && readings.p9b) {
        any = true;
        if (auto e = calibrate_p9(readings, c)) return error_reply(*e);
    }
    if (!any) return error_reply(render_message(lang, kNoReadings));

    std::string reply = "OK\n";
    reply += c.rows;
    reply += "---\n";
    reply += append_measured(c.text, c.measured);
    return reply;
}

}  // namespace tarn
