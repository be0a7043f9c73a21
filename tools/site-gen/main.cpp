// tarn-site-gen: writes the codes reference page of one language from the
// supported-codes catalogue of this build.
//
// usage: tarn-site-gen <page.html> <zh-Hant|en|ja>
// The page is read, its markers are filled, and it is written back in place.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "codes_page.hpp"
#include "tarn/dialect/codes.hpp"

// Returns 2 for bad arguments, 1 when reading, rendering, filling or writing fails, and 0 once the
// page has been replaced. Everything is built in memory first, so until the rename an error leaves
// the page as it was.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tarn-site-gen <page.html> <zh-Hant|en|ja>\n";
        return 2;
    }
    const std::string path = argv[1];
    const std::string_view tag = argv[2];
    tarn::Lang lang = tarn::Lang::ZhHant;
    if (tag == "en") {
        lang = tarn::Lang::En;
    } else if (tag == "ja") {
        lang = tarn::Lang::Ja;
    } else if (tag != "zh-Hant") {
        std::cerr << "tarn-site-gen: unknown language " << tag << " (zh-Hant, en or ja)\n";
        return 2;
    }
    std::string page;
    {
        // Binary mode keeps the page's line endings as they are. The enclosing block closes the
        // input before the path is replaced.
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "tarn-site-gen: cannot read " << path << "\n";
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        page = text.str();
    }
    const tarn::Result<tarn::CodesPageParts> parts = tarn::render_codes_page(lang, tarn::support_matrix(lang));
    // A rendering error is carried over into the second Result, so the one check below reports
    // both steps, and parts is dereferenced only when it holds a value.
    tarn::Result<std::string> page_filled =
        parts.ok() ? tarn::fill_codes_template(page, *parts) : tarn::Result<std::string>(parts.error());
    if (!page_filled.ok()) {
        std::cerr << "tarn-site-gen: " << path << ": " << page_filled.error().text << "\n";
        return 1;
    }
    const std::string filled = std::move(page_filled).value();
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << filled;
        // Output is buffered, so a failed write may show only at the flush. The block then closes
        // the stream before the rename.
        if (!out.flush()) {
            std::cerr << "tarn-site-gen: cannot write " << temp << "\n";
            return 1;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::cerr << "tarn-site-gen: cannot replace " << path << "\n";
        // Don't leave the temporary file beside the page when the replacement fails.
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
