#pragma once
// Test support: the text the calibration is given, readings then a machine.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tarn/config/templates.hpp"

namespace tarn::test {

// The built-in "3axis" machine's text.
inline std::string template_text() {
    const ConfigResult<std::string> text = compose_template_text("3axis");
    EXPECT_TRUE(text.ok());
    return *text;
}

// The readings, then the machine (the "3axis" machine when none is given).
inline std::string request(std::string_view readings, std::string_view machine = {}) {
    return std::string(readings) + "\n---\n" + (machine.empty() ? template_text() : std::string(machine));
}

}  // namespace tarn::test
