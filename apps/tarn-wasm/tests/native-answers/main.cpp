// The answers of a native Session for one program, for the module tests to
// compare with what the WebAssembly build answers for the same program.
//
// usage: tarn-wasm-native-answers <template id>   (the program on stdin)
// Output, per answer: its name, a line feed, its length in bytes, a line
// feed, the bytes and a line feed.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "tarn/session/session.hpp"
#include "tarn/session/texts.hpp"

namespace {

void put(std::string_view name, std::string_view bytes) {
    std::cout << name << '\n' << bytes.size() << '\n';
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::cout << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tarn-wasm-native-answers <template id> < program\n";
        return 2;
    }
    const std::string program{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    tarn::Session session;
    if (const tarn::Result<tarn::Unit> set = session.set_template(argv[1]); !set.ok()) {
        std::cerr << set.error().text << '\n';
        return 1;
    }
    session.estimate(program, std::nullopt, tarn::RunOutputs{true, true, true});
    const tarn::Analysis& a = *session.last_analysis();
    put("report", a.text_report);
    put("summary", tarn::summary_text(a));
    put("limits", tarn::limits_text(a));
    put("diagnosis", session.diagnosis());
    put("diagnosticLines", tarn::diagnostic_lines_text(a.diagnostic_lines));
    put("html", a.html_report);
    put("xlsx", std::string_view(reinterpret_cast<const char*>(a.xlsx_workbook.data()), a.xlsx_workbook.size()));
    put("trajectory", std::string_view(reinterpret_cast<const char*>(a.trajectory.data()), a.trajectory.size()));
    return 0;
}
