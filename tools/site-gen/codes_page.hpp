#pragma once
// The generated parts of the codes reference page: the section navigation and
// one table per function group, built from the supported-codes matrix.

#include <string>
#include <string_view>

#include "tarn/core/lang.hpp"
#include "tarn/core/result.hpp"

namespace tarn {

struct CodesPageParts {
    std::string nav;     // links to the group sections
    std::string tables;  // the group sections with their tables
};

// `matrix` is the text support_matrix(lang) gives. Fails with a message on a
// line that does not have the matrix's nine fields.
Result<CodesPageParts> render_codes_page(Lang lang, std::string_view matrix);

// Puts the parts into a page at the markers "<!-- codes:nav -->" and
// "<!-- codes:tables -->", each of which must stand exactly once.
Result<std::string> fill_codes_template(std::string_view page, const CodesPageParts& parts);

}  // namespace tarn
