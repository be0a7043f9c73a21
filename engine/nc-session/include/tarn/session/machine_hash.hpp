#pragma once
// The configuration hash of a machine file, and the machine a Session
// runs on when none is installed.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// 64-bit FNV-1a over a machine-file text with CR LF and a lone CR hashed as
// one LF, so a file keeps its hash when its line ends are converted. The
// multiplier is 0x1000000001b3, the one the other front ends use.
std::uint64_t machine_text_hash(std::string_view text);

// The hash as exactly 16 lower-case hexadecimal digits.
std::string format_machine_hash(std::uint64_t hash);

// The built-in template a Session runs on when no machine is installed.
inline constexpr std::string_view kDefaultTemplateId = "3axis";

// The configuration hash of that template's catalogue text.
std::string default_template_hash();

}  // namespace tarn
