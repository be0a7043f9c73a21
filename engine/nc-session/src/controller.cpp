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

ControllerFamily family_of_extension(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return ControllerFamily::None;
    const std::string_view extension = name.substr(dot + 1);
    if (ascii_iequals(extension, "H")) return ControllerFamily::Heidenhain;
    if (ascii_iequals(extension, "MPF") || ascii_iequals(extension, "SPF")) return ControllerFamily::Siemens;
    return ControllerFamily::None;
}

ControllerFamily program_family(ControllerFamily named, std::span<const std::string> paths) {
    if (named != ControllerFamily::None) return named;
    ControllerFamily agreed = ControllerFamily::None;
    for (const std::string& path : paths) {
        const ControllerFamily family = family_of_extension(path);
        if (family == ControllerFamily::None || (agreed != ControllerFamily::None && family != agreed)) {
            return ControllerFamily::Fanuc;
        }
        agreed = family;
    }
    return agreed == ControllerFamily::None ? ControllerFamily::Fanuc : agreed;
}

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
