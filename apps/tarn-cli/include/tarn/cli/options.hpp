#pragma once
// Option lookup on the raw argument list. Element 0 is the command word;
// options are exact, case-sensitive words anywhere after it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::cli {

using Args = std::span<const std::string>;

// The word right after the FIRST occurrence of `name` (whatever it looks
// like, "--" included), or absent when the option is missing or is the last word.
std::optional<std::string> option_value(Args args, std::string_view name);

// Whether `word` names one of the options that take a value, so that a
// command collecting positional words skips the word after it.
bool option_takes_value(std::string_view word);

// The reading options of `tarn calibrate` ("--p2a" ... "--p9-repeats"), in
// the order their keys enter the readings text. Each takes a value, though
// positional words are not looked for after them.
std::span<const std::string_view> calibration_reading_options();

// The options the command `command` reads (values and switches); none for a
// command that reads none.
std::span<const std::string_view> command_options(std::string_view command);

// The option of `command` that `word` (an unknown "--" word) is most likely
// a slip for: at most two edits away (one for a name of three letters or
// fewer), letters in any case, a swap of two neighbours one edit.
std::optional<std::string_view> nearest_option(std::string_view command, std::string_view word);

// Whether the word after `word` is an option value rather than a positional
// word: after an option that takes a value, and after an unknown "--" word
// that is a likely slip for one of the command's options that take a value.
bool skips_next_word(std::string_view command, std::string_view word);

// The argument list as the commands read it, and the first option the
// command reads that is given without its value.
struct OptionWords {
    // The words with every "--name=value" of an option that takes a value
    // (for this command: calibrate's readings too) written as the two words
    // "--name" and "value"; the word after such an option is taken as its
    // value whatever it holds and is never split, unless it names one of the
    // command's options ("--name" or "--name=..."): then an empty value is
    // put between the two.
    std::vector<std::string> words;
    // The first option of the command that takes a value and whose first
    // occurrence has none: it is the last word, is followed by a word that
    // names one of the command's options (itself included), or is "--name="
    // with nothing after the "=".
    std::optional<std::string> missing_value;
};
OptionWords read_option_words(Args args);

// One line per "--" word after the command word that the command does not
// read, without its line feed: "不認得的選項 --xslx（是 --xlsx 嗎？），已略過",
// for a switch given a value "不認得的選項 --tsv=1（要寫成 --tsv），已略過".
// Option values and words with one leading dash are not looked at.
std::vector<std::string> unknown_option_lines(Args args);

}  // namespace tarn::cli
