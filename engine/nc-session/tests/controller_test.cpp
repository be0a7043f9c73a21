#include <gtest/gtest.h>

#include <string>

#include "tarn/session/controller.hpp"

namespace tarn {
namespace {

TEST(ControllerFamily, KnownWordsMapToTheirFamily) {
    const struct {
        const char* word;
        ControllerFamily family;
    } cases[] = {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(controller_family(c.word), c.family);
    }
}

TEST(ControllerFamily, EverythingElseIsNone) {
    // Dialect ids are not controller words; the match is exact and case-sensitive.
    const char* words[] = {"fanuc-30i-mill", "", "Fanuc", "FANUC", " fanuc", "fanuc ", "siemens-840d",
                           "heidenhain-tnc640-mill-x", "tnc", "itnc530\n"};
    for (const char* word : words) {
        SCOPED_TRACE(word);
        EXPECT_EQ(controller_family(word), ControllerFamily::None);
    }
    // A word with an embedded NUL does not match its prefix.
    EXPECT_EQ(controller_family(std::string("fanuc\0x", 7)), ControllerFamily::None);
    EXPECT_EQ(static_cast<int>(ControllerFamily::None), 255);
}

}  // namespace
}  // namespace tarn
