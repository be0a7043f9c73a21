#pragma once
// The argument object of a page's command call and the readers of its
// argument kinds. Every reader stops at the first argument that is missing
// (when required) or of the wrong kind, and the call is then rejected before
// its body runs:
//   missing key:  "指令 {command} 少了參數 {key}"
//   wrong kind:   "指令 {command} 的參數 {key} 不對：{complaint}"
//
//   ArgumentReader in("set_controller", args);
//   std::optional<std::string> key = in.text("key");
//   if (!in.ok()) return in.rejection();

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tarn/core/result.hpp"

namespace tarn::desktop {

// The argument object as the page sent it. A parsed object keeps only one
// value per key, so the objects that named a key twice are noted while the
// request text is read.
class ArgumentObject {
public:
    // Reads the request text. Fails (with the parser's complaint) when it is
    // not JSON or not an object.
    static Result<ArgumentObject> parse(std::string_view text);

    ArgumentObject();
    ~ArgumentObject();
    ArgumentObject(ArgumentObject&&) noexcept;
    ArgumentObject& operator=(ArgumentObject&&) noexcept;

    // The value of a top-level key, or nothing when the key is absent.
    const nlohmann::json* find(std::string_view key) const;

    // True when `object` (a part of this argument object) named a key twice.
    bool has_repeated_key(const nlohmann::json& object) const;

private:
    std::unique_ptr<nlohmann::json> root_;  // null only once moved from
    std::unordered_set<const void*> repeated_;  // the maps of objects that repeated a key
};

// One file of a several-file batch: its name in the reports, the 1-based
// line of its first line in the joined program, and its line count.
struct FileSpanArg {
    std::string name;
    std::uint32_t start_line = 0;
    std::uint32_t lines = 0;

    friend bool operator==(const FileSpanArg&, const FileSpanArg&) = default;
};

// Reads one FileSpanArg: an object with the keys name, startLine and lines
// each present exactly once (other keys ignored), or an array of exactly
// these three values in this order. Line numbers are whole numbers from 0 to
// 4294967295 written without fraction or exponent. The error is the
// complaint.
Result<FileSpanArg> read_file_span(const nlohmann::json& value, const ArgumentObject& args);

class ArgumentReader {
public:
    ArgumentReader(std::string_view command, const ArgumentObject& args) : command_(command), args_(args) {}

    // Each reader returns its value, or nothing once a reading has failed.
    std::optional<std::string> text(std::string_view key);
    std::optional<std::string> optional_text(std::string_view key);  // absent or null: nothing, still ok
    std::optional<std::vector<std::string>> texts(std::string_view key);
    std::optional<std::vector<std::string>> optional_texts(std::string_view key);  // absent or null: nothing
    std::optional<double> optional_number(std::string_view key);                     // absent or null: nothing
    std::optional<std::vector<FileSpanArg>> file_spans(std::string_view key);
    std::optional<std::vector<bool>> flags(std::string_view key);  // an array of true and false
    std::optional<std::vector<std::optional<std::string>>> optional_text_list(std::string_view key);

    bool ok() const { return !failure_.has_value(); }
    // The rejection text of the first failed reading.
    const std::string& rejection() const { return *failure_; }

private:
    const nlohmann::json* required(std::string_view key);
    const nlohmann::json* optional(std::string_view key);
    void wrong(std::string_view key, std::string_view complaint);

    std::string_view command_;
    const ArgumentObject& args_;
    std::optional<std::string> failure_;
};

// The JSON kind of a value in the words of the complaints ("字串", "數字" ...).
std::string_view json_kind_name(const nlohmann::json& value);

}  // namespace tarn::desktop
