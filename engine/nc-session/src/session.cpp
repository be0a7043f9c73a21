#include "tarn/session/session.hpp"

#include "tarn/config/machine_file.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/file_map.hpp"

namespace tarn {

std::uint64_t machine_text_hash(std::string_view text) {
    constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
    constexpr std::uint64_t kMultiplier = 0x1000000001b3ull;
    std::uint64_t h = kOffsetBasis;
    bool after_cr = false;
    for (const char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b == '\n' && after_cr) {
            after_cr = false;
            continue;
        }
        after_cr = b == '\r';
        if (after_cr) b = '\n';
        h = (h ^ b) * kMultiplier;
    }
    return h;
}

std::string format_machine_hash(std::uint64_t hash) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
        hash >>= 4;
    }
    return out;
}

Result<Unit> Session::set_machine(std::string_view text) {
    ConfigResult<Machine> parsed = parse_machine(text);
    if (!parsed.ok()) return make_error(parsed.error().display());
    const ControllerFamily family = controller_family(parsed->controller);
    if (family != ControllerFamily::None) controller = family;
    machine = std::move(parsed).value();
    machine_hash = format_machine_hash(machine_text_hash(text));
    return Unit{};
}

void Session::set_program_name(std::optional<std::string> name) { program_name = std::move(name); }

Result<Unit> Session::set_file_map(std::string_view text) {
    Result<FileMap> parsed = parse_file_map(text);
    if (!parsed.ok()) return ErrorText{parsed.error().text};
    file_map = std::move(parsed).value();
    return Unit{};
}

void Session::estimate(std::string_view text, std::optional<double> cam_seconds, RunOutputs outputs) {
    operations.clear();
    ReportInputs inputs;
    Analysis analysis = analyze(text, cam_seconds, outputs, nullptr, false, &inputs);
    last_analysis.reset();
    last_analysis.emplace(std::move(analysis));
    report_inputs = std::move(inputs);
}

}  // namespace tarn
