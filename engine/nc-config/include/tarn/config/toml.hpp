#pragma once
// Reader of the machine file's strict TOML subset: comments, one level of
// [name] and [[name]] headers, and `key = value` lines whose value is a basic
// string, true, false, an integer or a floating-point number. Everything else
// is rejected with a message saying what to write instead.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarn/core/lang.hpp"
#include "tarn/core/result.hpp"

namespace tarn {

struct TomlError {
    std::uint32_t line = 0;  // 1-based
    std::string message;  // Traditional Chinese
    MessagePart part;     // the same in every language

    // "第 {line} 行：{message}", in `lang`.
    std::string display(Lang lang = Lang::ZhHant) const;
    // The line and the message as parts of a longer message.
    std::vector<MessagePart> display_parts() const;
};

template <class T>
using TomlResult = Result<T, TomlError>;

// String, Integer, Float or Bool (alternatives in this order).
struct TomlScalar {
    enum class Kind : std::uint8_t { String = 0, Integer = 1, Float = 2, Bool = 3 };
    std::variant<std::string, std::int64_t, double, bool> value;

    Kind kind() const { return static_cast<Kind>(value.index()); }
    const std::string* as_string() const { return std::get_if<std::string>(&value); }
    const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&value); }
    const double* as_float() const { return std::get_if<double>(&value); }
    const bool* as_bool() const { return std::get_if<bool>(&value); }
};

struct TomlValue;
struct TomlEntry;

// Entries in insertion order, with the line on which each was defined (the
// key line, or the header that created a section entry). Keys are unique
// and compared byte for byte.
struct TomlTable {
    std::vector<TomlEntry> entries;
    std::vector<std::uint32_t> lines;  // parallel to `entries`

    std::size_t size() const;
    bool empty() const;
    const TomlValue* find(std::string_view key) const;
    TomlValue* find(std::string_view key);
};

// A scalar, a [name] section, or the tables of all [[name]] headers of one
// name (alternatives in this order).
struct TomlValue {
    enum class Kind : std::uint8_t { Scalar = 0, Table = 1, TableArray = 2 };
    std::variant<TomlScalar, TomlTable, std::vector<TomlTable>> value;

    Kind kind() const { return static_cast<Kind>(value.index()); }
    const TomlScalar* as_scalar() const { return std::get_if<TomlScalar>(&value); }
    const TomlTable* as_table() const { return std::get_if<TomlTable>(&value); }
    TomlTable* as_table() { return std::get_if<TomlTable>(&value); }
    const std::vector<TomlTable>* as_table_array() const { return std::get_if<std::vector<TomlTable>>(&value); }
    std::vector<TomlTable>* as_table_array() { return std::get_if<std::vector<TomlTable>>(&value); }
};

struct TomlEntry {
    std::string key;
    TomlValue value;
};

// The whole text to its root table, or the first syntax error.
TomlResult<TomlTable> parse_toml(std::string_view text);

// A header's name. `rest` is the header line after its opening bracket(s);
// `closing` is "]" or "]]".
TomlResult<std::string> lex_section_header(std::string_view rest, std::string_view closing, std::uint32_t line);

// A value that is neither a string nor a boolean: an Integer or a Float.
TomlResult<TomlScalar> lex_value(std::string_view text, std::uint32_t line);

// Appends an entry; a key the table already has is an error.
TomlResult<Unit> insert_entry(TomlTable& table, std::string key, TomlValue value, std::uint32_t line);

}  // namespace tarn
