#pragma once
// Option lookup on the raw argument list. Element 0 is the command word;
// options are exact, case-sensitive words anywhere after it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarn::cli {

using Args = std::span<const std::string>;

// The word right after the FIRST occurrence of `name` (whatever it looks
// like, "--" included), or absent when the option is missing or is the last word.
std::optional<std::string> option_value(Args args, std::string_view name);

// Whether `word` names one of the options that take a value, so that a
// command collecting positional words skips the word after it.
bool option_takes_value(std::string_view word);

}  // namespace tarn::cli
