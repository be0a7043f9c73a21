#pragma once
// A JSON value of a command's answer, written out: the text the page
// receives, compact, members in the order the command set them. It is made
// in the back end's sources (src/json_writer.hpp); this header stays free of
// the JSON library, so the shell and the command thread compile without it.

#include <string>

namespace tarn::desktop {

struct JsonText {
    std::string text;

    friend bool operator==(const JsonText&, const JsonText&) = default;
};

}  // namespace tarn::desktop
