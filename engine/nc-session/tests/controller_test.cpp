#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "tarn/session/controller.hpp"

namespace tarn {
namespace {

TEST(ControllerFamily, FamilyNamesAndModelWordsSelectTheirFamily) {
    // Each short family name selects its own family; the names stand in
    // family order.
    for (std::size_t i = 0; i < std::size(kFamilyNames); ++i) {
        SCOPED_TRACE(kFamilyNames[i]);
        EXPECT_EQ(controller_family(kFamilyNames[i]), static_cast<ControllerFamily>(i));
    }
    // Longer words name a model of the family, or another control of it.
    EXPECT_EQ(controller_family("fanuc-mill"), ControllerFamily::Fanuc);
    EXPECT_EQ(controller_family("siemens-840dsl-mill"), ControllerFamily::Siemens);
    EXPECT_EQ(controller_family("heidenhain-tnc640"), ControllerFamily::Heidenhain);
    EXPECT_EQ(controller_family("itnc530"), ControllerFamily::Heidenhain);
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
