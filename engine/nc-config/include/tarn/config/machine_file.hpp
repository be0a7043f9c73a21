#pragma once
// The machine-file reader: text in, a checked Machine or the first problem out.

#include <string>
#include <string_view>

#include <vector>

#include "tarn/core/lang.hpp"
#include "tarn/core/result.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn {

// A machine-file error: the key path of the problem (empty for syntax
// errors, otherwise e.g. "axes[0].kind") and the message, in Traditional
// Chinese in `message` and in every language through `parts` (empty for
// messages that come from outside the reader, such as a file system's).
// Syntax errors and unknown keys carry their line inside the message.
struct ConfigError {
    std::string path;
    std::string message;
    std::vector<MessagePart> parts{};

    // The message in `lang`; `message` when there are no parts.
    std::string message_in(Lang lang) const;
    // "{path}：{message}" (": " in English), or the message alone when the
    // path is empty.
    std::string display(Lang lang = Lang::ZhHant) const;
};

template <class T>
using ConfigResult = Result<T, ConfigError>;

// The range the reader holds `key` (a key name, such as "tool_change") to,
// applied to a value computed elsewhere (a calibration): the reader's
// message at `path`, without a line. Success for a key without a range.
ConfigResult<Unit> check_value_range(std::string_view path, std::string_view key, double value);

// Reads and checks a whole machine file. Stops at the first problem.
ConfigResult<Machine> parse_machine(std::string_view text);

}  // namespace tarn
