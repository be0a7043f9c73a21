// Cutting the probe runs out of a probe file: one driver program with the
// clear travel written in, and its subprogram, per run.

#include <array>
#include <cstdint>

#include "tarn/core/numbers.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/fit/fit.hpp"

namespace tarn {

namespace {

// The text after the leading Unicode white space of a line.
std::string_view without_leading_space(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size()) {
        const DecodedChar ch = decode_utf8(line, at);
        if (!ch.valid || !is_white_space(ch.value)) break;
        at += ch.length;
    }
    return line.substr(at);
}

// Offset of the first occurrence of `name` at the start of the text or right
// after a line feed.
std::size_t find_at_line_start(std::string_view text, std::string_view name) {
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        if (at == 0 || text[at - 1] == '\n') return at;
    }
    return std::string_view::npos;
}

Result<std::vector<std::string>> build_runs(std::string_view probe, double travel,
                                            std::span<const std::uint32_t> drivers) {
    std::vector<std::string> runs;
    runs.reserve(drivers.size());
    for (const std::uint32_t driver : drivers) {
        Result<std::string> main = find_probe_program(probe, "O" + format_uint(driver));
        if (!main.ok()) return std::move(main).error();
        Result<std::string> sub = find_probe_program(probe, "O" + format_uint(driver + 10));
        if (!sub.ok()) return std::move(sub).error();
        std::string run = "%\n";
        run += insert_travel(*main, travel);
        run += "\n%\n";
        run += *sub;
        run += "\n%\n";
        runs.push_back(std::move(run));
    }
    return runs;
}

constexpr std::array<std::uint32_t, kRapidRunCount> kRapidDrivers = {4101, 4102, 4103, 4104, 4105,
                                                                     4201, 4202, 4203, 4204, 4205};
constexpr std::array<std::uint32_t, kCutRunCount> kCutDrivers = {5101, 5102, 5103, 5104, 5105, 5106,
                                                                 5201, 5202, 5203, 5204, 5205, 5206};
constexpr std::array<std::uint32_t, kArcRunCount> kArcDrivers = {7101, 7102, 7103, 7104, 7105, 7106};

}  // namespace

Result<std::string> find_probe_program(std::string_view probe, std::string_view name) {
    const std::size_t begin = find_at_line_start(probe, name);
    if (begin == std::string_view::npos) {
        std::string error = "找不到行首的 ";
        error += name;
        return make_error(std::move(error));
    }
    std::size_t end = probe.find("\n%", begin);
    if (end == std::string_view::npos) end = probe.size();
    return std::string(probe.substr(begin, end - begin));
}

std::string insert_travel(std::string_view program, double travel) {
    std::string out;
    out.reserve(program.size() + 48);
    std::size_t at = 0;
    while (at < program.size()) {
        std::size_t end = program.find('\n', at);
        end = end == std::string_view::npos ? program.size() : end + 1;
        const std::string_view line = program.substr(at, end - at);
        if (without_leading_space(line).starts_with("#500 =")) {
            out += "#500 = ";
            append_shortest(out, travel);
            out += " (CLEAR TRAVEL IN X, MM)\n";
        } else {
            out += line;
        }
        at = end;
    }
    return out;
}

Result<std::vector<std::string>> build_p4_runs(std::string_view probe, double travel) {
    return build_runs(probe, travel, kRapidDrivers);
}

Result<std::vector<std::string>> build_p5_runs(std::string_view probe, double travel) {
    return build_runs(probe, travel, kCutDrivers);
}

Result<std::vector<std::string>> build_p7_runs(std::string_view probe, double travel) {
    return build_runs(probe, travel, kArcDrivers);
}

}  // namespace tarn
