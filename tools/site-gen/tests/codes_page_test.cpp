/*
 * Checks the renderer and the template filler with small matrices and pages written inline,
 * without reading the real catalogue or any file. Successful rendering is checked by looking for
 * exact HTML fragments, so a change to markup, class names or labels has to be made here too.
 * Refusals are checked through the error text of the returned Result.
 */
#include "codes_page.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

// A row is a group id, a group title, a row name and three pairs of codes and marks, nine
// tab-separated fields. Plain spaces split codes and marks, which pair by position: "G43.4 G43.5"
// with "yes no" gives G43.4 yes and G43.5 no. The no-break space doesn't split, so the last cell
// of the second row holds two codes for its two marks, not three.
TEST(CodesPage, RowsCellsAndMarks) {
    // Two groups; a cell of one code, one of two codes (a no-break space inside one), one empty.
    const std::string matrix =
        "motion\tMotion & <interpolation>\tRapid \"move\"\tG00\tyes\tG00\tyes\t\tna\n"
        "five\tFive\tRTCP\tG43.4 G43.5\tyes no\tTRAORI\tno\tM128 FUNCTION\xC2\xA0TCPM\tyes yes\n";
    // The renderer answers a Result now, its error the message.
    const Result<CodesPageParts> rendered = render_codes_page(Lang::En, matrix);
    ASSERT_TRUE(rendered.ok()) << rendered.error().text;
    const CodesPageParts& parts = *rendered;
    // One link per group in matrix order, each href matching the id of its section. The title's
    // markup characters must come out escaped exactly once.
    EXPECT_EQ(parts.nav, "<a href=\"#g-motion\">Motion &amp; &lt;interpolation&gt;</a>\n<a href=\"#g-five\">Five</a>\n");
    const std::string& t = parts.tables;
    EXPECT_NE(t.find("<section id=\"g-motion\">\n<h2>Motion &amp; &lt;interpolation&gt;</h2>"), std::string::npos);
    EXPECT_NE(t.find("<tr><td>Rapid &quot;move&quot;</td><td><span class=\"markrow\"><span class=\"mark mark-yes\" "
                     "role=\"img\" aria-label=\"Computed\">✓</span><code>G00</code></span></td>"),
              std::string::npos);
    // An empty codes field with the mark "na" still fills its column, with a labelled dash.
    EXPECT_NE(t.find("<td><span class=\"mark-na\" role=\"img\" aria-label=\"This controller has no such code\">—</span></td>"),
              std::string::npos);
    EXPECT_NE(t.find("<td><span class=\"markset\"><span class=\"markrow\"><span class=\"mark mark-yes\""), std::string::npos);
    EXPECT_NE(t.find("✗</span><code>G43.5</code></span></span></td>"), std::string::npos);
    EXPECT_NE(t.find("<code>FUNCTION&nbsp;TCPM</code>"), std::string::npos);
    EXPECT_EQ(t.find("markset\"><span class=\"markrow\"><span class=\"mark mark-no\" role=\"img\" aria-label=\"Recognised, "
                     "but not counted in the time\">✗</span><code>TRAORI"),
              std::string::npos);  // a single code gets no set
    // Every section is closed.
    std::size_t open = 0, close = 0;
    // The search for "<section" can't match a closing tag, because of the slash there, so the two
    // counts are independent. Two groups must give two of each.
    for (std::size_t at = t.find("<section"); at != std::string::npos; at = t.find("<section", at + 1)) ++open;
    for (std::size_t at = t.find("</section>"); at != std::string::npos; at = t.find("</section>", at + 1)) ++close;
    EXPECT_EQ(open, 2u);
    EXPECT_EQ(close, 2u);
}

TEST(CodesPage, UnreadableMatricesAreRefusedWithTheirLine) {
    // Each matrix breaks one rule: no lines at all, a second line cut to five fields, two codes
    // with one mark, and a mark that isn't known. The last two have all nine fields, so they get
    // past the field count to the check they are meant for.
    const struct {
        const char* matrix;
        const char* error;
    } cases[] = {
        {"", "the codes matrix is empty"},
        {"m\tM\tA\tG00\tyes\tG00\tyes\t\tna\nm\tM\tB\tG01\tyes\n", "line 2 of the codes matrix has 5 fields, not 9"},
        {"m\tM\tA\tG00 G01\tyes\t\tna\t\tna\n", "line 1 of the codes matrix: codes and marks differ in number"},
        {"m\tM\tA\tG00\tmaybe\t\tna\t\tna\n", "line 1 of the codes matrix: unknown mark \"maybe\""},
    };
    for (const auto& c : cases) {
        // The refusal is the Result's error.
        const Result<CodesPageParts> rendered = render_codes_page(Lang::ZhHant, c.matrix);
        ASSERT_FALSE(rendered.ok()) << c.matrix;
        const std::string& error = rendered.error().text;
        // rfind with position 0 matches only at the start, so the message may go on after the
        // expected text.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(CodesPage, TemplateMarkersStandOnceEach) {
    const CodesPageParts parts{"NAV", "TABLES"};
    // The filled page, or the refusal, comes back as a Result.
    const Result<std::string> out = fill_codes_template("a<!-- codes:nav -->b<!-- codes:tables -->c", parts);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out, "aNAVbTABLESc");
    // In order: the navigation marker is missing, it stands twice, and the tables marker is
    // missing. All three must give the same kind of refusal.
    for (const char* page : {"<!-- codes:tables -->", "<!-- codes:nav --><!-- codes:nav --><!-- codes:tables -->",
                             "<!-- codes:nav -->"}) {
        const Result<std::string> refused = fill_codes_template(page, parts);
        ASSERT_FALSE(refused.ok()) << page;
        EXPECT_NE(refused.error().text.find("exactly once"), std::string::npos);
    }
}

}  // namespace
}  // namespace tarn
