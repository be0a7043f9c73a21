#pragma once
// Message building shared by the machine-file reader's sources.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "tarn/config/machine_file.hpp"
#include "tarn/config/toml.hpp"

namespace tarn::config_detail {

inline std::string cat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (std::string_view part : parts) out += part;
    return out;
}

inline ConfigError config_error(std::string_view path, std::string message) {
    return ConfigError{std::string(path), std::move(message)};
}

// ASCII case mapping; other bytes stay as they are.
inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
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
