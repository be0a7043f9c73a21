#include "names.hpp"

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

}  // namespace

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
                                         const StringVariables& string_variables) {
    if (node >= pool.size()) return std::nullopt;
    const Expr& e = pool[node];
    if (e.kind == ExprKind::Name) {
        const std::string key = upper_key(TextSpan{e.name.start, e.name.end}.view(text));
        const auto it = string_variables.find(key);
        if (it == string_variables.end()) return std::nullopt;
        return it->second;
    }
    if (e.kind == ExprKind::Text) return std::string(e.text.view(text));
    return std::nullopt;
}

std::string resolve_call_name(const NamedCall& call, std::span<const Expr> pool,
                              std::span<const std::uint32_t> call_args, std::string_view text,
                              const StringVariables& string_variables) {
    const NamedCall::Range args = call.args;
    if (args.end > args.start && args.end - args.start == 1 && args.start < call_args.size()) {
        const std::uint32_t node = call_args[args.start];
        if (node < pool.size() && pool[node].kind == ExprKind::Text) {
            return std::string(pool[node].text.view(text));
        }
    }
    std::string key = upper_key(call.name.view(text));
    const auto it = string_variables.find(key);
    if (it != string_variables.end()) return it->second;
    return key;
}

}  // namespace tarn
