#include <gtest/gtest.h>

#include "tarn/test/catalogue_check.hpp"
#include "tarn/parse/messages.hpp"

namespace tarn {
namespace {

TEST(ParseCatalogue, SamePlaceholdersInEveryLanguage) {
    const auto problems = check_catalogue_placeholders(parse_catalogue());
    EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace
}  // namespace tarn
