#pragma once
// Texts that expression nodes and named calls stand for, through the
// expander's text variables (`string_variables`).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarn/macro/vars.hpp"
#include "tarn/parse/block.hpp"

namespace tarn {

// The bytes as text, each invalid UTF-8 sequence replaced by U+FFFD (how
// names are shown in messages and keyed among the text variables).
std::string replace_invalid_utf8(std::string_view bytes);

// The numbers a text joined with "<<" takes from its operands, as the run
// evaluates them (nothing when not known).
class TextNumbers {
public:
    virtual std::optional<double> number(std::span<const Expr> pool, std::uint32_t node) const = 0;

protected:
    ~TextNumbers() = default;
};

// The text node `node` names: a text literal as written; an identifier ($
// names too) looked up, upper-cased, among the text variables; a text joined
// with "<<" ("SUB"<<R1) or "||" (QS1 || ".H") as its operands' texts one
// after the other, a number written in its shortest form, when `numbers`
// knows each one, and TOCHAR( DAT+value DECIMALSn ) as its value with n
// decimals. Nothing for any other node, an unknown identifier or an index
// past the pool.
std::optional<std::string> text_value_of(std::span<const Expr> pool, std::uint32_t node, std::string_view text,
                                         const StringVariables& string_variables,
                                         const TextNumbers* numbers = nullptr);

// A Heidenhain QS parameter's name: QS and digits, in either case.
bool is_text_parameter(std::string_view name);

// Whether the text node `node` was joined with "<<" or "||" (its span is the
// written expression, not a literal's content).
bool is_joined_text(std::span<const Expr> pool, std::uint32_t node, std::string_view text);

// The text a named call's name stands for: the text of a call whose only
// argument is a text (literal or joined); otherwise the upper-cased name, replaced by
// the text variable of that name when there is one. `call_args` is the
// block's argument index list the call's range points into.
std::string resolve_call_name(const NamedCall& call, std::span<const Expr> pool,
                              std::span<const std::uint32_t> call_args, std::string_view text,
                              const StringVariables& string_variables, const TextNumbers* numbers = nullptr);

}  // namespace tarn
