#include "tarn/core/lang.hpp"

#include "tarn/core/localized.hpp"

namespace tarn {

std::string_view lang_tag(Lang lang) {
    switch (static_cast<std::uint8_t>(lang)) {
        case 0: return "zh-Hant";
        case 1: return "en";
        default: return "ja";
    }
}

std::string_view pick_text(Lang lang, const LocalizedText& text) {
    std::string_view chosen;
    switch (static_cast<std::uint8_t>(lang)) {
        case 0: chosen = text.zh; break;
        case 1: chosen = text.en; break;
        default: chosen = text.ja; break;
    }
    return chosen.empty() ? text.zh : chosen;
}

std::string fill_placeholders(std::string_view text, std::span<const MessageArg> args) {
    std::string working(text);
    std::string pattern;
    std::string next;
    for (const MessageArg& arg : args) {
        pattern.clear();
        pattern.push_back('{');
        pattern.append(arg.name);
        pattern.push_back('}');
        std::size_t found = working.find(pattern);
        if (found == std::string::npos) continue;
        // One left-to-right pass: inserted values are not searched again by
        // this argument.
        next.clear();
        std::size_t from = 0;
        while (found != std::string::npos) {
            next.append(working, from, found - from);
            next.append(arg.value);
            from = found + pattern.size();
            found = working.find(pattern, from);
        }
        next.append(working, from, std::string::npos);
        working.swap(next);
    }
    return working;
}

std::string fill_placeholders(std::string_view text, std::initializer_list<MessageArg> args) {
    return fill_placeholders(text, std::span<const MessageArg>(args.begin(), args.size()));
}

std::string render_message(Lang lang, const LocalizedText& text, std::span<const MessageArg> args) {
    return fill_placeholders(pick_text(lang, text), args);
}

std::string render_message(Lang lang, const LocalizedText& text, std::initializer_list<MessageArg> args) {
    return render_message(lang, text, std::span<const MessageArg>(args.begin(), args.size()));
}

std::string render_parts(Lang lang, std::span<const MessagePart> parts) {
    std::string out;
    std::vector<MessageArg> args;
    for (const MessagePart& part : parts) {
        args.clear();
        for (const auto& [name, value] : part.args) args.push_back(MessageArg{name, value});
        out += render_message(lang, part.text, args);
    }
    return out;
}

}  // namespace tarn
