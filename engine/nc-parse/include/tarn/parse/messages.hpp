#pragma once
// The parse-stage findings: every code the block parser reports, with its
// severity and its three texts.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tarn/core/diagnostics.hpp"

namespace tarn {

// One entry per catalogue row; "parse.expected-assign" has two texts.
enum class ParseMessage : std::uint8_t {
    AddressWithoutValue,
    DuplicateAddress,
    UnexpectedToken,
    UnclosedDo,
    ExpectedAssign,
    ExpectedAssignAfterThen,
    IfWithoutAction,
    WhileWithoutDo,
    ReusedLoopId,
    EndWithoutDo,
    MismatchedEnd,
    LoopIdMissing,
    LoopIdOutOfRange,
    PrintWithoutArgs,
    ForSyntax,
    UnclosedParen,
    UnclosedBracket,
    ExpectedLbracket,
    ExpectedVariable,
    ExpectedOperand,
    UnexpectedEof,
    DollarWithoutName,
    FunctionWithoutBracket,
    PrmWithoutBracket,
    ExpressionTooDeep,
    BlockTooLong,
};

inline constexpr std::size_t kParseMessageCount = 26;

const MessageDef& parse_message(ParseMessage which);

// Every entry, in the order of ParseMessage.
std::span<const MessageDef> parse_catalogue();

}  // namespace tarn
