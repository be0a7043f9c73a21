#include "tarn/session/controller.hpp"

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

}  // namespace tarn
