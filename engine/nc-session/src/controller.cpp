#include "tarn/session/controller.hpp"

#include "tarn/core/text.hpp"

namespace tarn {

namespace {

struct ControllerWord {
    std::string_view word;
    ControllerFamily family;
};

constexpr ControllerWord kControllerWords[] = {
    {"fanuc", ControllerFamily::Fanuc},
    {"fanuc-mill", ControllerFamily::Fanuc},
    {"siemens", ControllerFamily::Siemens},
    {"siemens-840dsl", ControllerFamily::Siemens},
    {"siemens-840dsl-mill", ControllerFamily::Siemens},
    {"heidenhain", ControllerFamily::Heidenhain},
    {"heidenhain-tnc640", ControllerFamily::Heidenhain},
    {"heidenhain-tnc640-mill", ControllerFamily::Heidenhain},
    {"tnc640", ControllerFamily::Heidenhain},
    {"itnc530", ControllerFamily::Heidenhain},
};

}  // namespace

ControllerFamily controller_family(std::string_view word) {
    for (const ControllerWord& entry : kControllerWords) {
        if (entry.word == word) return entry.family;
    }
    return ControllerFamily::None;
}

std::string_view family_key(ControllerFamily family) {
    switch (family) {
        case ControllerFamily::Fanuc: return kFamilyNames[0];
        case ControllerFamily::Siemens: return kFamilyNames[1];
        default: return kFamilyNames[2];
    }
}

std::string unknown_controller_text(std::string_view key) {
    std::string text = "不認得的控制器「";
    text.append(key);
    text.append("」—— 只能是 ");
    text.append(joined(kFamilyNames, "、"));
    return text;
}

}  // namespace tarn
