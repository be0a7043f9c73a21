#pragma once
// The machine-file reader: text in, a checked Machine or the first problem out.

#include <string>
#include <string_view>

#include "tarn/core/result.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn {

// A machine-file error: the key path of the problem (empty for syntax
// errors, otherwise e.g. "axes[0].kind") and a Traditional Chinese message.
// Syntax errors and unknown keys carry their line inside the message.
struct ConfigError {
    std::string path;
    std::string message;

    // "{path}：{message}", or the message alone when the path is empty.
    std::string display() const;
};

template <class T>
using ConfigResult = Result<T, ConfigError>;

// Reads and checks a whole machine file. Stops at the first problem.
ConfigResult<Machine> parse_machine(std::string_view text);

}  // namespace tarn
