#include <gtest/gtest.h>

#include "tarn/test/catalogue_check.hpp"
#include "tarn/lex/lexer.hpp"

namespace tarn {
namespace {

TEST(LexCatalogue, SamePlaceholdersInEveryLanguage) {
    EXPECT_EQ(lex_catalogue().size(), 7u);
    const auto problems = check_catalogue_placeholders(lex_catalogue());
    EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace
}  // namespace tarn
