#pragma once
// The language of engine texts and the rendering of three-language messages.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// One byte; any value other than 0 and 1 reads as Japanese.
enum class Lang : std::uint8_t {
    ZhHant = 0,  // Traditional Chinese, the default
    En = 1,
    Ja = 2,
};

// "zh-Hant", "en" or "ja".
std::string_view lang_tag(Lang lang);

// One message in three languages, with {name} placeholders. Catalogues of
// these are constant data kept beside the codes that report them.
struct LocalizedText {
    std::string_view zh;
    std::string_view en;
    std::string_view ja;
};

struct MessageArg {
    std::string_view name;   // without the braces
    std::string_view value;  // inserted byte for byte
};

// Replaces every "{name}" of each argument in turn, over the whole current
// text (left to right, non-overlapping). A value holding the placeholder of a
// later argument is filled by that argument too; unknown placeholders stay.
std::string fill_placeholders(std::string_view text, std::span<const MessageArg> args);
std::string fill_placeholders(std::string_view text, std::initializer_list<MessageArg> args);

// Picks the text for `lang` (an empty one falls back to Chinese) and fills the
// placeholders argument by argument, left to right, without overlaps. A
// placeholder without an argument stays as written.
std::string render_message(Lang lang, const LocalizedText& text, std::span<const MessageArg> args);
std::string render_message(Lang lang, const LocalizedText& text, std::initializer_list<MessageArg> args = {});

// A message kept for rendering later, in whatever language is asked then:
// its texts and their arguments, owned. A message may be built of several
// parts (a line number before the problem, for example).
struct MessagePart {
    LocalizedText text;
    std::vector<std::pair<std::string, std::string>> args;  // name, value
};

std::string render_parts(Lang lang, std::span<const MessagePart> parts);

}  // namespace tarn
