#include "names.hpp"

#include <algorithm>
#include <vector>

#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn {

namespace {

// The key form of a name: invalid UTF-8 shown as U+FFFD, ASCII letters
// upper-cased.
std::string upper_key(std::string_view bytes) {
    std::string out = replace_invalid_utf8(bytes);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The decimals a number text asks for (TOCHAR( DAT+Q1 DECIMALS3 )): its
// value's root stands just before it. Nothing for any other node.
struct NumberText {
    std::uint32_t value = 0;
    std::optional<int> decimals;  // none: as short as the number allows
};

std::optional<NumberText> number_text(std::span<const Expr> pool, std::uint32_t node, std::string_view text) {
    if (node == 0 || node >= pool.size() || pool[node].kind != ExprKind::Text) return std::nullopt;
    const TextSpan span = pool[node].text;
    if (span.start == 0 || span.start > text.size() || text[span.start - 1] == '"') return std::nullopt;
    const std::string_view written = span.view(text);
    if (written.size() < 6 || !ascii_iequals(written.substr(0, 6), "TOCHAR")) return std::nullopt;
    // TOCHAR( ... ) itself, not a text joined to it.
    const std::size_t open = written.find_first_not_of(" \t", 6);
    if (open == std::string_view::npos || written[open] != '(' || is_joined_text(pool, node, text)) return std::nullopt;
    NumberText out{node - 1, std::nullopt};
    for (std::size_t at = 6; at + 8 <= written.size(); ++at) {
        if (!ascii_iequals(written.substr(at, 8), "DECIMALS")) continue;
        std::size_t digit = at + 8;
        while (digit < written.size() && (written[digit] == ' ' || written[digit] == '\t')) ++digit;
        int decimals = 0;
        bool any = false;
        for (; digit < written.size() && written[digit] >= '0' && written[digit] <= '9'; ++digit) {
            decimals = std::min(decimals * 10 + (written[digit] - '0'), 15);
            any = true;
        }
        if (any) out.decimals = decimals;
        break;
    }
    return out;
}

// The lowest pool index of the expression rooted at `node`: the pool holds
// each operand before the node using it, and a joined text's operands
// (right operand last) before the text. Nothing when the pool is not so.
std::optional<std::uint32_t> first_node_of(std::span<const Expr> pool, std::uint32_t node, std::string_view text);

// The operands of the joined text `node`: the right one stands just before
// it, the left one just before the right one's first node.
std::optional<std::pair<std::uint32_t, std::uint32_t>> joined_operands(std::span<const Expr> pool, std::uint32_t node,
                                                                       std::string_view text) {
    if (node == 0) return std::nullopt;
    const std::uint32_t right = node - 1;
    const auto first = first_node_of(pool, right, text);
    if (!first || *first == 0) return std::nullopt;
    return std::pair{*first - 1, right};
}

std::optional<std::uint32_t> first_node_of(std::span<const Expr> pool, std::uint32_t node, std::string_view text) {
    // Each step goes to a lower index, so the walk ends.
    for (;;) {
        if (node >= pool.size()) return std::nullopt;
        std::uint32_t lowest = node;
        if (const auto number = number_text(pool, node, text)) {
            lowest = number->value;
        } else if (is_joined_text(pool, node, text)) {
            const auto operands = joined_operands(pool, node, text);
            if (!operands) return std::nullopt;
            lowest = operands->first;
        } else {
            bool bad = false;
            for_each_operand(pool[node], [&](std::uint32_t operand) {
                if (operand >= node) bad = true;
                if (operand < lowest) lowest = operand;
            });
            if (bad) return std::nullopt;
        }
        if (lowest == node) return node;
        node = lowest;
    }
}

}  // namespace

bool is_text_parameter(std::string_view name) {
    if (name.size() < 3 || (name[0] | 0x20) != 'q' || (name[1] | 0x20) != 's') return false;
    return std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_joined_text(std::span<const Expr> pool, std::uint32_t node, std::string_view text) {
    if (node >= pool.size() || pool[node].kind != ExprKind::Text) return false;
    const TextSpan span = pool[node].text;
    // A literal's content follows its opening quote.
    if (span.start == 0 || span.start > text.size() || text[span.start - 1] == '"') return false;
    const std::string_view written = span.view(text);
    return written.find("<<") != std::string_view::npos || written.find("||") != std::string_view::npos;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const DecodedChar ch = decode_utf8(bytes, at);
        if (ch.length == 0) break;
        if (ch.valid) {
            out.append(bytes.substr(at, ch.length));
        } else {
            append_utf8(out, U'\uFFFD');
        }
        at += ch.length;
    }
    return out;
}

std::optional<std::string> text_value_of(std::span<const Expr> pool, std::uint32_t node, std::string_view text,
                                         const StringVariables& string_variables, const TextNumbers* numbers) {
    if (node >= pool.size()) return std::nullopt;
    const Expr& e = pool[node];
    if (e.kind == ExprKind::Name) {
        const std::string key = upper_key(TextSpan{e.name.start, e.name.end}.view(text));
        const auto it = string_variables.find(key);
        if (it != string_variables.end()) return it->second;
    } else if (const auto number = number_text(pool, node, text)) {
        const auto value = numbers ? numbers->number(pool, number->value) : std::nullopt;
        if (!value) return std::nullopt;
        return number->decimals ? format_fixed(*value, *number->decimals) : format_shortest(*value);
    } else if (e.kind == ExprKind::Text && !is_joined_text(pool, node, text)) {
        return std::string(e.text.view(text));
    } else if (e.kind == ExprKind::Text) {
        // A chain "A"<<R1<<".SPF" is joined from the left: take the right
        // operands down the chain, then put them in order.
        std::vector<std::uint32_t> parts;
        std::uint32_t at = node;
        while (is_joined_text(pool, at, text)) {
            const auto operands = joined_operands(pool, at, text);
            if (!operands) return std::nullopt;
            parts.push_back(operands->second);
            at = operands->first;
        }
        parts.push_back(at);
        std::string out;
        for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
            if (const auto piece = text_value_of(pool, *part, text, string_variables, numbers)) {
                out += *piece;
                continue;
            }
            // Any other operand is a number.
            const auto value = numbers && pool[*part].kind != ExprKind::Text ? numbers->number(pool, *part)
                                                                             : std::nullopt;
            if (!value) return std::nullopt;
            append_shortest(out, *value);
        }
        return out;
    }
    return std::nullopt;
}

std::string resolve_call_name(const NamedCall& call, std::span<const Expr> pool,
                              std::span<const std::uint32_t> call_args, std::string_view text,
                              const StringVariables& string_variables, const TextNumbers* numbers) {
    const NamedCall::Range args = call.args;
    if (args.end > args.start && args.end - args.start == 1 && args.start < call_args.size()) {
        const std::uint32_t node = call_args[args.start];
        if (node < pool.size() && pool[node].kind == ExprKind::Text) {
            if (auto joined = text_value_of(pool, node, text, string_variables, numbers)) return std::move(*joined);
            return std::string(pool[node].text.view(text));
        }
    }
    std::string key = upper_key(call.name.view(text));
    const auto it = string_variables.find(key);
    if (it != string_variables.end()) return it->second;
    return key;
}

}  // namespace tarn
