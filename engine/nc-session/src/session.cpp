#include "tarn/session/session.hpp"

#include <algorithm>
#include <utility>

#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/core/unicode.hpp"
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
    if (!parsed.ok()) return make_error(parsed.error().display(lang));
    const ControllerFamily family = controller_family(parsed->controller);
    if (family != ControllerFamily::None) controller = family;
    machine = std::move(parsed).value();
    machine_hash = format_machine_hash(machine_text_hash(text));
    return Unit{};
}

namespace {

constexpr std::string_view kDefaultTemplate = "3axis";

// ASCII lower case; a character outside ASCII has no lower-case form that
// could spell a language tag this Session knows.
char32_t lower_ascii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

}  // namespace

Result<Unit> Session::set_template(std::string_view id) {
    ConfigResult<Machine> built = template_machine(id, lang);
    if (!built.ok()) return make_error(built.error().display(lang));
    const ControllerFamily family = controller_family(built->controller);
    if (family != ControllerFamily::None) controller = family;
    machine = std::move(built).value();
    // template_machine found the kind, so the catalogue has its text.
    const Template* kind = find_template(id);
    machine_hash = format_machine_hash(machine_text_hash(kind != nullptr ? kind->text : std::string_view()));
    return Unit{};
}

void Session::clear_machine() {
    machine.reset();
    ConfigResult<std::string> text = compose_template_text(kDefaultTemplate);
    machine_hash = format_machine_hash(machine_text_hash(text.ok() ? std::string_view(text.value()) : std::string_view()));
}

Result<Machine> Session::machine_in_force() const {
    if (machine) return *machine;
    ConfigResult<Machine> built = template_machine(kDefaultTemplate, Lang::ZhHant);
    if (!built.ok()) return make_error(built.error().display(lang));
    return std::move(built).value();
}

void Session::set_language(std::string_view tag) {
    const std::string_view trimmed = trim_white_space(tag);
    char32_t first[2] = {0, 0};
    std::size_t at = 0;
    for (char32_t& c : first) {
        if (at >= trimmed.size()) break;
        const DecodedChar d = decode_utf8(trimmed, at);
        c = lower_ascii(d.valid ? d.value : char32_t{0xFFFD});
        at += d.length;
    }
    // Exactly two characters: "e" alone is not "en".
    if (first[0] == U'e' && first[1] == U'n') {
        lang = Lang::En;
    } else if (first[0] == U'j' && first[1] == U'a') {
        lang = Lang::Ja;
    } else {
        lang = Lang::ZhHant;
    }
}

void Session::set_op_pngs(std::span<const std::optional<std::string>> pngs) {
    const std::size_t pairs = std::min(pngs.size(), operations.size());
    for (std::size_t i = 0; i < pairs; ++i) operations[i].png = pngs[i];
}

void Session::set_program_name(std::optional<std::string> name) { program_name = std::move(name); }

Result<Unit> Session::set_file_map(std::string_view text) {
    Result<FileMap> parsed = parse_file_map(text);
    if (!parsed.ok()) return ErrorText{parsed.error().text};
    file_map = std::move(parsed).value();
    return Unit{};
}

void Session::estimate(std::string_view text, std::optional<double> cam_seconds, RunOutputs outputs,
                       std::optional<bool> program_end, std::optional<std::uint64_t> lines) {
    operations.clear();
    ReportInputs inputs;
    Analysis analysis = analyze(text, {.cam_seconds = cam_seconds,
                                          .outputs = outputs,
                                          .inputs = &inputs,
                                          .program_end = program_end,
                                          .lines = lines});
    last_analysis.reset();
    last_analysis.emplace(std::move(analysis));
    report_inputs = std::move(inputs);
}

}  // namespace tarn
