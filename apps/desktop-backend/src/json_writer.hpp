#pragma once
// Writing a command's JSON value into its answer: the one place where a
// JSON value becomes the text the page receives.

#include <nlohmann/json.hpp>

#include "tarn/core/result.hpp"
#include "tarn/desktop/handler.hpp"
#include "tarn/desktop/json_text.hpp"

namespace tarn::desktop {

// The value written compact, members in their order; fails with the
// writer's message for a value it cannot write (text that is not UTF-8).
Result<JsonText> write_json(const nlohmann::ordered_json& value);

// The answer of a command that answers `value`: its text, or the rejection
// with the writer's message.
Reply json_reply(const nlohmann::ordered_json& value);

}  // namespace tarn::desktop
