#pragma once
// Message building shared by the machine-file reader's sources.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/config/machine_file.hpp"
#include "tarn/config/toml.hpp"
#include "config_messages.hpp"

namespace tarn::config_detail {

inline std::string cat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (std::string_view part : parts) out += part;
    return out;
}

using TextArgs = std::initializer_list<std::pair<std::string_view, std::string_view>>;

inline MessagePart message_part(const LocalizedText& text, TextArgs args = {}) {
    MessagePart part{text, {}};
    part.args.reserve(args.size());
    for (const auto& [name, value] : args) part.args.emplace_back(std::string(name), std::string(value));
    return part;
}

// An error whose message is `parts`; its Chinese rendering is the message.
inline ConfigError config_error(std::string_view path, std::vector<MessagePart> parts) {
    std::string message = render_parts(Lang::ZhHant, parts);
    return ConfigError{std::string(path), std::move(message), std::move(parts)};
}

inline ConfigError config_error(std::string_view path, const LocalizedText& text, TextArgs args = {}) {
    std::vector<MessagePart> parts;
    parts.push_back(message_part(text, args));
    return config_error(path, std::move(parts));
}

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The text between ASCII double quotes.
inline std::string quoted(std::string_view text) { return cat({"\"", text, "\""}); }

// An optional key: its default when absent, otherwise the getter's verdict.
template <class Getter>
ConfigResult<double> optional_number(const TomlTable& table, std::string_view key, std::string_view path,
                                     double fallback, Getter getter) {
    if (table.find(key) == nullptr) return fallback;
    return getter(table, key, path);
}

}  // namespace tarn::config_detail

// Early return of a failed ConfigResult; on success `var` names the value
// held in the result (a reference, so moving from it stays cheap).
#define TARN_CONFIG_TRY(var, expr)                                  \
    auto var##_result = (expr);                                     \
    if (!var##_result) return std::move(var##_result).error();      \
    auto& var = var##_result.value()

#define TARN_CONFIG_CHECK(expr)                                     \
    do {                                                            \
        auto check_result_ = (expr);                                \
        if (!check_result_) return std::move(check_result_).error(); \
    } while (false)
