#include "tarn/session/machine_controller.hpp"

#include "tarn/core/unicode.hpp"
#include "tarn/machine/machine.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/session.hpp"
#include "kept_warning.hpp"

namespace tarn {

namespace {

// The word and the words allowed, then what is done instead.
constexpr LocalizedText kUnknownController{
    "機台設定檔的 controller「{word}」不是認得的控制器 —— 只能是 fanuc、siemens、heidenhain 或留空；{instead}",
    "The machine file's controller \"{word}\" is not a known controller — it may be fanuc, siemens, heidenhain or "
    "empty; {instead}",
    "機械設定ファイルの controller「{word}」は認識できる制御装置ではありません —— fanuc、siemens、heidenhain "
    "または空欄のみ；{instead}"};
constexpr LocalizedText kReadAs{"這次改用 {used} 讀程式。", "programs are read as {used} instead.",
                                "代わりに {used} としてプログラムを読みます。"};
constexpr LocalizedText kReadAsUnset{"讀程式時當成沒有寫 controller。",
                                     "programs are read as if the file named no controller.",
                                     "controller が書かれていないものとしてプログラムを読みます。"};

// The word as a message shows it: at most 40 characters, a control
// character as "?", an ill-formed byte as U+FFFD.
std::string shown_word(std::string_view word) {
    constexpr std::size_t kMaxChars = 40;
    std::string out;
    std::size_t chars = 0;
    for (std::size_t at = 0; at < word.size();) {
        if (chars == kMaxChars) {
            out += "…";
            break;
        }
        const DecodedChar d = decode_utf8(word, at);
        const char32_t c = d.valid ? d.value : char32_t{0xFFFD};
        if (c < 0x20 || c == 0x7F) {
            out.push_back('?');
        } else {
            append_utf8(out, c);
        }
        at += d.length == 0 ? 1 : d.length;
        ++chars;
    }
    return out;
}

}  // namespace

bool unknown_machine_controller(std::string_view word) {
    return !word.empty() && controller_family(word) == ControllerFamily::None;
}

namespace {

std::string unknown_machine_controller_text(std::string_view word, std::string_view instead, Lang lang) {
    return render_message(lang, kUnknownController, {{"word", shown_word(word)}, {"instead", instead}});
}

}  // namespace

std::optional<std::string> machine_controller_warning(std::string_view word, ControllerFamily used, Lang lang) {
    if (!unknown_machine_controller(word)) return std::nullopt;
    return unknown_machine_controller_text(word, render_message(lang, kReadAs, {{"used", family_key(used)}}), lang);
}

std::optional<std::string> machine_controller_warning_unread(std::string_view word, Lang lang) {
    if (!unknown_machine_controller(word)) return std::nullopt;
    return unknown_machine_controller_text(word, render_message(lang, kReadAsUnset), lang);
}

std::optional<std::string> machine_controller_warning(const Session& session) {
    if (!session.machine()) return std::nullopt;
    return machine_controller_warning(session.machine()->controller, session.controller(), session.lang());
}

std::optional<Diagnostic> machine_controller_finding(const Machine& machine, ControllerFamily used, Lang lang) {
    std::optional<std::string> text = machine_controller_warning(machine.controller, used, lang);
    if (!text) return std::nullopt;
    return kept_warning(std::move(*text), kUnknownMachineControllerCode, 1);
}

}  // namespace tarn
