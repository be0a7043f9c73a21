#pragma once
// Timing-probe calibration: cycle times measured on the real machine for the
// probe pairs P2 (program start/end and tool change), P3 (block processing)
// and P9 (spindle run-up) become machine-file values, written into the
// user's own machine file as text.
//
// The exchange is one text in and one text out, so every front end writes
// the identical file and judges the readings alike.
//
// Request: the readings as key=value tokens separated by white space, then
// the first "\n---\n", then the machine file.
// Reply on success: "OK\n", one row per value written
//   key \t value \t relative error \t suggested repeats \t note \n
// then "---\n" and the new machine file with a [[measured]] record per key.
// Reply on failure: "ERR\n" and one message. A value taken from the
// difference of two runs whose relative error exceeds 20 % is refused, not
// written. Writing any value raises the file's calibration level to T2
// (through `append_measured`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarn/core/lang.hpp"

namespace tarn {

// The readings of one request. Seconds are absent when not given or not a
// number (`calibrate` refuses the latter by name); counts are absent until `effective_*` applies the defaults.
struct Readings {
    std::optional<double> p2a;          // s, average of p2a_runs runs of the P2 A program
    std::optional<double> p2a_runs;     // default 5
    std::optional<double> p2b;          // s, one run of the P2 B program
    std::optional<double> p2b_changes;  // default 20
    std::optional<double> p3a;          // s
    std::optional<double> p3b;          // s
    std::optional<double> p3_repeats;   // default 1
    std::optional<double> p9a;          // s
    std::optional<double> p9b;          // s
    std::optional<double> p9_repeats;   // default 50

    static Readings read(std::string_view readings_text);
};

// One row of the reply.
struct CalibrationRow {
    std::string key;        // the machine-file key written
    double value = 0.0;     // before rounding to the decimals of the file
    double relative_error = 0.0;  // infinity when it cannot be estimated
    std::uint64_t suggested_repeats = 0;  // 0: no new run needed
    std::string note;       // empty or "instant"

    // The tab-separated line with its line feed.
    std::string line() const;
};

// A bad seconds reading.
struct ReadingError {
    enum class Kind { NotFinite, Swapped };
    Kind kind = Kind::NotFinite;
    LocalizedText label;     // NotFinite: the reading's label
    double b = 0.0;          // Swapped: the B reading and the A reading
    double a = 0.0;
    LocalizedText swapped;   // Swapped: the message, with {b} and {a}

    std::string message(Lang lang = Lang::ZhHant) const;
};

// The value of the first token "key=..." of the readings; absent when no
// token names the key or that token's value is not a number (inf, infinity
// and nan, in any letter case, are numbers).
std::optional<double> read_reading(std::string_view readings_text, std::string_view key);

// A reading as typed: white space trimmed at both ends, then read as
// `read_reading` reads a token's value. Absent for anything else ("1:25",
// "5,5", "abc", an empty text).
std::optional<double> read_typed_reading(std::string_view typed);

// What a reading counts: the seconds of a run, or a number of runs, tool
// changes or repeats (the keys p2a_runs, p2b_changes, p3_repeats, p9_repeats).
enum class ReadingUnit : std::uint8_t { Seconds, Count };
ReadingUnit reading_unit(std::string_view key);

// Whether a reading as typed reads as its unit wants: seconds as
// `read_typed_reading` reads them; a count only as a whole number from 1 to
// 4294967295 ("0", "-3", "2.5", "1e12" and "nan" are no counts).
bool typed_reading_reads(std::string_view typed, ReadingUnit unit);

// The answer to a reading that does not read, naming where it was typed (an
// option such as --p2b, or a key) and the text as typed:
// "--p2b 的值「1:25」不是秒數".
std::string unreadable_reading(Lang lang, std::string_view name, std::string_view typed, ReadingUnit unit);

// A count reading as used: at least 1 (NaN counts as 1), truncated toward
// zero, saturating at 4294967295; the default when absent.
std::uint32_t count_reading(std::optional<double> value, std::uint32_t default_count);

// Where the readings were typed: a refusal that asks for a new run names the
// console's option (--p3-repeats) or the page's field (its "L 值").
enum class CalibrationFront : std::uint8_t { Page, Console };

// The whole exchange, its messages in `lang`. Pure. A reading token whose
// value does not read is refused by name (the console's option, or the key
// for the page), before anything is computed.
std::string calibrate(std::string_view request, Lang lang = Lang::ZhHant,
                      CalibrationFront front = CalibrationFront::Page);

}  // namespace tarn
