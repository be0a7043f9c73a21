/*
 * Parses a command's JSON arguments and reads typed values out of them by key, wording a complaint
 * when one does not fit. ArgumentObject owns the parsed tree and remembers which objects in it
 * repeated a key, which read_file_span asks about. ArgumentReader keeps the first failure: its
 * lookups return null from then on, so a command can read its arguments in a row and check ok()
 * once at the end. An empty result from an optional reader can mean absent, null or failed, and
 * only ok() tells the failure apart.
 */
#include "tarn/desktop/arguments.hpp"

#include <cmath>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "tarn/core/numbers.hpp"
#include "text_pieces.hpp"

namespace tarn::desktop {

namespace {

using Json = nlohmann::json;

using detail::concat;

// "應為{wanted}，卻是{kind}"
std::string expected(std::string_view wanted, const Json& value) {
    return concat({"應為", wanted, "，卻是", json_kind_name(value)});
}

// Items are counted from 1 in messages.
std::string item_prefix(std::size_t index) { return concat({"第 ", format_uint(index + 1), " 項"}); }

// A line number: a JSON integer token from 0 to 4294967295. A number written
// with a fraction or an exponent is a float to the JSON reader, even 1.0,
// and is refused like 1.5.
Result<std::uint32_t> read_line_number(const Json& value, std::string_view field) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    // The JSON reader stores an integer without a minus sign as unsigned, so 4294967295 passes
    // here, while 4294967296 fails the limit and drops to the last return.
    if (value.is_number_unsigned()) {
        const std::uint64_t n = value.get<std::uint64_t>();
        if (n <= kMax) return static_cast<std::uint32_t>(n);
    } else if (value.is_number_integer()) {
        // Integers written with a minus sign arrive here: -1 is refused and -0 is taken as 0. The
        // sign is tested before the cast, which would turn a negative number into a huge one.
        const std::int64_t n = value.get<std::int64_t>();
        if (n >= 0 && static_cast<std::uint64_t>(n) <= kMax) return static_cast<std::uint32_t>(n);
    } else if (!value.is_number()) {
        return make_error(concat({field, " ", expected("整數", value)}));
    }
    // The value itself is quoted, because naming its kind would only say that a number is a
    // number.
    return make_error(concat({field, " 應為 0 到 4294967295 的整數，卻是 ", value.dump()}));
}

}  // namespace

std::string_view json_kind_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "布林值";
        case Json::value_t::string: return "字串";
        case Json::value_t::array: return "陣列";
        case Json::value_t::object: return "物件";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "數字";
        default: return "無法辨認的值";
    }
}

// A move hands over the root pointer together with the noted map addresses, which stay valid. The
// object moved from has no root left, so find must not be called on it.
ArgumentObject::ArgumentObject() : root_(std::make_unique<Json>()) {}
ArgumentObject::~ArgumentObject() = default;
ArgumentObject::ArgumentObject(ArgumentObject&&) noexcept = default;
ArgumentObject& ArgumentObject::operator=(ArgumentObject&&) noexcept = default;

// The finished tree holds one value per key, so a repeat can only be noticed while the text is
// being read. For {"a":1,"b":{"x":1,"x":2}} the inner object gets its own key set, the second x
// fails to insert, and only the inner map is recorded. A repeat is recorded here, not refused;
// refusing it is left to whoever asks has_repeated_key.
Result<ArgumentObject> ArgumentObject::parse(std::string_view text) {
    ArgumentObject args;
    // One set of the keys seen so far per object being read, innermost last.
    std::vector<std::set<std::string>> open_objects;
    // Runs parallel to open_objects, one flag per open object; the two must be pushed and popped
    // together.
    std::vector<bool> repeated;
    auto note_keys = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                open_objects.emplace_back();
                repeated.push_back(false);
                break;
            case Json::parse_event_t::key:
                if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) {
                    repeated.back() = true;
                }
                break;
            case Json::parse_event_t::object_end:
                // `parsed` is the finished object in its place in the tree;
                // its map stays where it is when the tree moves.
                if (!repeated.empty() && repeated.back()) {
                    args.repeated_.insert(parsed.get_ptr<const Json::object_t*>());
                }
                if (!open_objects.empty()) {
                    open_objects.pop_back();
                    repeated.pop_back();
                }
                break;
            default: break;
        }
        // Returning false would drop the value from the tree.
        return true;
    };
    try {
        *args.root_ = Json::parse(text.begin(), text.end(), note_keys);
    } catch (const Json::exception& e) {
        return make_error(e.what());
    }
    // Valid JSON of another kind, such as [1], parses without an exception and is turned away
    // here.
    if (!args.root_->is_object()) return make_error(expected("物件", *args.root_));
    return args;
}

// The pointer leads into the tree owned by this object and must not outlive it.
const Json* ArgumentObject::find(std::string_view key) const {
    const auto it = root_->find(key);
    return it == root_->end() ? nullptr : &*it;
}

// Objects are recognised by the address of their map, so the argument has to be the one inside
// this tree; a copy would never match. Values that are not objects give false.
bool ArgumentObject::has_repeated_key(const Json& object) const {
    const Json::object_t* map = object.get_ptr<const Json::object_t*>();
    return map != nullptr && repeated_.count(map) != 0;
}

// Takes a span in two shapes: {"name":"A","startLine":1,"lines":20} and ["A",1,20] give the same
// result. args must be the object that value was parsed into, or the check for repeated keys finds
// nothing. Other keys in the object shape are ignored.
Result<FileSpanArg> read_file_span(const Json& value, const ArgumentObject& args) {
    const Json* name = nullptr;
    const Json* start = nullptr;
    const Json* lines = nullptr;
    if (value.is_object()) {
        if (args.has_repeated_key(value)) return make_error("同一個鍵出現了兩次");
        // The order here decides which missing key is named: an empty object is told about name.
        // The at calls below rely on this check.
        for (const std::string_view key : {"name", "startLine", "lines"}) {
            if (value.find(key) == value.end()) return make_error(concat({"少了 ", key}));
        }
        name = &value.at("name");
        start = &value.at("startLine");
        lines = &value.at("lines");
    } else if (value.is_array()) {
        // Values are told apart by position alone, so the count has to be exact.
        if (value.size() != 3) {
            return make_error(concat({"陣列應有 3 個值（name、startLine、lines），卻有 ", format_uint(value.size()), " 個"}));
        }
        name = &value[0];
        start = &value[1];
        lines = &value[2];
    } else {
        return make_error(expected("物件或三個值的陣列", value));
    }
    if (!name->is_string()) return make_error(concat({"name ", expected("字串", *name)}));
    FileSpanArg span;
    span.name = name->get<std::string>();
    Result<std::uint32_t> first = read_line_number(*start, "startLine");
    if (!first.ok()) return make_error(first.error().text);
    Result<std::uint32_t> count = read_line_number(*lines, "lines");
    if (!count.ok()) return make_error(count.error().text);
    span.start_line = first.value();
    span.lines = count.value();
    return span;
}

// An explicit null counts as present and is returned, so the caller's kind check refuses it,
// unlike in optional.
const Json* ArgumentReader::required(std::string_view key) {
    // Keeps the first failure from being replaced by a later one.
    if (!ok()) return nullptr;
    const Json* value = args_.find(key);
    if (value == nullptr) failure_ = concat({"指令 ", command_, " 少了參數 ", key});
    return value;
}

// An absent key and a null value give the same answer, and neither is a failure.
const Json* ArgumentReader::optional(std::string_view key) {
    if (!ok()) return nullptr;
    const Json* value = args_.find(key);
    return value == nullptr || value->is_null() ? nullptr : value;
}

// Overwrites failure_ without a check. The readers call it only after a lookup returned a value,
// which means nothing had failed before.
void ArgumentReader::wrong(std::string_view key, std::string_view complaint) {
    failure_ = concat({"指令 ", command_, " 的參數 ", key, " 不對：", complaint});
}

std::optional<std::string> ArgumentReader::text(std::string_view key) {
    const Json* value = required(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) {
        wrong(key, expected("字串", *value));
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::string> ArgumentReader::optional_text(std::string_view key) {
    const Json* value = optional(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_string()) {
        wrong(key, expected("字串或 null", *value));
        return std::nullopt;
    }
    return value->get<std::string>();
}

// All or nothing: one wrong item discards those already read. An empty array is a valid answer and
// gives an empty vector, not nullopt.
std::optional<std::vector<std::string>> ArgumentReader::texts(std::string_view key) {
    const Json* value = required(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_array()) {
        wrong(key, expected("字串陣列", *value));
        return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        const Json& item = (*value)[i];
        if (!item.is_string()) {
            // For ["a", 5] the index is 1 and the message names item 2.
            wrong(key, concat({item_prefix(i), expected("字串", item)}));
            return std::nullopt;
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

// The first lookup only settles whether there is a list at all; texts then looks the key up again
// and checks its kind, so its complaint does not mention null.
std::optional<std::vector<std::string>> ArgumentReader::optional_texts(std::string_view key) {
    if (optional(key) == nullptr) return std::nullopt;
    return texts(key);
}

// Sign, range and fraction are left to the caller. Integers become doubles too, exact up to 2 to
// the power 53.
std::optional<double> ArgumentReader::optional_number(std::string_view key) {
    const Json* value = optional(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_number()) {
        wrong(key, expected("數字或 null", *value));
        return std::nullopt;
    }
    return value->get<double>();
}

std::optional<std::vector<FileSpanArg>> ArgumentReader::file_spans(std::string_view key) {
    const Json* value = required(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_array()) {
        wrong(key, expected("陣列", *value));
        return std::nullopt;
    }
    std::vector<FileSpanArg> out;
    out.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        // args_ goes along so that a repeated key inside an item is found in the same tree.
        Result<FileSpanArg> span = read_file_span((*value)[i], args_);
        if (!span.ok()) {
            wrong(key, concat({item_prefix(i), "：", span.error().text}));
            return std::nullopt;
        }
        out.push_back(std::move(span).value());
    }
    return out;
}

std::optional<std::vector<bool>> ArgumentReader::flags(std::string_view key) {
    const Json* value = required(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_array()) {
        wrong(key, expected("陣列", *value));
        return std::nullopt;
    }
    std::vector<bool> out;
    out.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        const Json& item = (*value)[i];
        // Only true and false count; 0 and 1 are refused.
        if (!item.is_boolean()) {
            wrong(key, concat({item_prefix(i), expected("true 或 false", item)}));
            return std::nullopt;
        }
        out.push_back(item.get<bool>());
    }
    return out;
}

// The list itself is required, but its items may be null. A null keeps its place as an empty
// optional, so ["a", null] gives two entries and later positions do not shift; an empty string
// stays a string.
std::optional<std::vector<std::optional<std::string>>> ArgumentReader::optional_text_list(std::string_view key) {
    const Json* value = required(key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_array()) {
        wrong(key, expected("陣列", *value));
        return std::nullopt;
    }
    std::vector<std::optional<std::string>> out;
    out.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        const Json& item = (*value)[i];
        if (item.is_null()) {
            out.emplace_back();
        } else if (item.is_string()) {
            out.emplace_back(item.get<std::string>());
        } else {
            wrong(key, concat({item_prefix(i), expected("字串或 null", item)}));
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace tarn::desktop
