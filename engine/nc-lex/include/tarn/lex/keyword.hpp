#pragma once
// The macro keywords the lexer recognises, their spellings and the look-up
// from written letters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarn {

// The 38 macro keywords, in their fixed order; the value is the keyword index.
enum class Keyword : std::uint8_t {
    If = 0, Then, Goto, While, Do, End, And, Or, Xor, Eq, Ne, Gt, Lt, Ge, Le,
    Sin, Cos, Tan, Asin, Acos, Atan, Sqrt, Abs, Ln, Exp, Pow, Round, Fix, Fup, Mod,
    Bin, Bcd, Popen, Pclos, Dprnt, Bprnt, Adp, Prm,
};

inline constexpr std::size_t kKeywordCount = 38;

// The upper-case spelling of a keyword: "IF", "THEN", ... "PRM".
std::string_view keyword_name(Keyword keyword);

// Up to 8 upper-case letters (the view's size is their count). Finds the 38
// spellings and the short forms ATN, RND and SQR; only counts 2 to 5 match.
std::optional<Keyword> lookup_keyword(std::string_view upper_letters);

}  // namespace tarn
