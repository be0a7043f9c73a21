#include "tarn/session/session.hpp"

#include <algorithm>
#include <utility>

#include "tarn/config/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/core/unicode.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/dialect_signs.hpp"
#include "tarn/session/pipeline.hpp"
#include "file_map.hpp"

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

std::string default_template_hash() {
    ConfigResult<std::string> text = compose_template_text(kDefaultTemplateId);
    return format_machine_hash(machine_text_hash(text.ok() ? std::string_view(text.value()) : std::string_view()));
}

namespace {

// ASCII lower case; a character outside ASCII has no lower-case form that
// could spell a language tag this Session knows.
char32_t lower_ascii(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

}  // namespace

void Session::install(Machine machine, std::string hash) {
    const ControllerFamily family = controller_family(machine.controller);
    if (family != ControllerFamily::None) controller_ = family;
    machine_ = std::move(machine);
    machine_hash_ = std::move(hash);
}

Result<Unit> Session::set_machine(std::string_view text) {
    ConfigResult<Machine> parsed = parse_machine(text);
    if (!parsed.ok()) return make_error(parsed.error().display(lang_));
    install(std::move(parsed).value(), format_machine_hash(machine_text_hash(text)));
    return Unit{};
}

void Session::set_machine(Machine machine) { install(std::move(machine), std::string()); }

Result<Unit> Session::set_template(std::string_view id) {
    ConfigResult<Machine> built = template_machine(id, lang_);
    if (!built.ok()) return make_error(built.error().display(lang_));
    // template_machine found the kind, so the catalogue has its text.
    const Template* kind = find_template(id);
    install(std::move(built).value(),
            format_machine_hash(machine_text_hash(kind != nullptr ? kind->text : std::string_view())));
    return Unit{};
}

void Session::clear_machine() {
    machine_.reset();
    machine_hash_ = default_template_hash();
}

Result<Machine> Session::machine_in_force() const {
    if (machine_) return *machine_;
    ConfigResult<Machine> built = template_machine(kDefaultTemplateId, Lang::ZhHant);
    if (!built.ok()) return make_error(built.error().display(lang_));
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
        lang_ = Lang::En;
    } else if (first[0] == U'j' && first[1] == U'a') {
        lang_ = Lang::Ja;
    } else {
        lang_ = Lang::ZhHant;
    }
}

void Session::set_op_pngs(std::span<const std::optional<std::string>> pngs) {
    const std::size_t pairs = std::min(pngs.size(), operations_.size());
    for (std::size_t i = 0; i < pairs; ++i) operations_[i].png = pngs[i];
}

void Session::set_last_trajectory(std::vector<std::uint8_t> samples) {
    if (last_analysis_) last_analysis_->trajectory = std::move(samples);
}

void Session::set_last_analysis(Analysis analysis) {
    operations_.clear();
    report_inputs_.reset();
    last_analysis_.reset();
    last_analysis_.emplace(std::move(analysis));
}

void Session::set_program_name(std::optional<std::string> name) { program_name_ = std::move(name); }

Result<Unit> Session::set_file_map(std::string_view text) {
    Result<FileMap> parsed = parse_file_map(text);
    if (!parsed.ok()) return ErrorText{parsed.error().text};
    file_map_ = std::move(parsed).value();
    return Unit{};
}

void Session::set_file_map(FileMap entries) {
    for (FileMapEntry& entry : entries) mend_file_map_name(entry.name);
    file_map_ = std::move(entries);
}

void Session::estimate(std::string_view text, std::optional<double> cam_seconds, RunOutputs outputs,
                       std::optional<bool> program_end, std::optional<std::uint64_t> lines,
                       std::span<const Diagnostic> set_findings, ControllerFamily family,
                       std::optional<ControllerFamily> signs,
                       std::span<const std::optional<ControllerFamily>> file_signs) {
    operations_.clear();
    ReportInputs inputs;
    Analysis analysis = analyze(text, {.cam_seconds = cam_seconds,
                                          .outputs = outputs,
                                          .inputs = &inputs,
                                          .program_end = program_end,
                                          .lines = lines,
                                          .signs = signs,
                                          .file_signs = file_signs,
                                          .family = family,
                                          .buffers = &planner_buffers_,
                                          .set_findings = set_findings});
    last_analysis_.reset();
    last_analysis_.emplace(std::move(analysis));
    report_inputs_ = std::move(inputs);
}

double Session::estimate_seconds(std::string_view text) {
    // The fits time the same few programs on machine after machine: each
    // is read once, and every later run of it takes what was read.
    constexpr std::size_t kKeptPrograms = 64;
    auto kept = std::find_if(read_programs_.begin(), read_programs_.end(),
                             [&](const KeptProgram& entry) { return entry.text == text; });
    if (kept == read_programs_.end()) {
        if (read_programs_.size() == kKeptPrograms) read_programs_.erase(read_programs_.begin());
        read_programs_.push_back(KeptProgram(std::string(text), nullptr));
        kept = read_programs_.end() - 1;
    }
    // Most of those machines differ only in what the planner reads (a cut
    // fit's accelerations, corner steps and settling times): the program's
    // moves and events are then the same. The second run on the same
    // interpreted machine keeps the blocks it hands the motion stage, and
    // the runs after it time those blocks again without interpreting the
    // text. A fit that changes what the interpreter reads (a rapid fit's
    // speeds) never keeps a run.
    Result<Machine> in_force = machine_in_force();
    RecordedRun* record = nullptr;
    if (in_force.ok()) {
        Machine part = interpreted_part(in_force.value());
        std::shared_ptr<RecordedRun>& last = kept->run;
        if (last && last->controller == controller_ && last->lang == lang_ && last->files == file_map_ &&
            last->machine == part) {
            if (last->state == RecordedRun::State::Kept) {
                if (const std::optional<double> total = replay_total(*last, in_force.value(), &planner_buffers_)) {
                    return *total;
                }
            } else if (last->state != RecordedRun::State::Unkept) {
                // Seen, or a run that stopped before the program's end.
                last->drop_blocks();
                last->state = RecordedRun::State::Recording;
                record = last.get();
            }
        } else {
            last = std::make_shared<RecordedRun>();
            last->machine = std::move(part);
            last->controller = controller_;
            last->lang = lang_;
            last->files = file_map_;
        }
    }
    // What the text signs of its controller is checked after every run, and
    // depends only on the text and the name it is checked under.
    const std::string_view name = !file_map_.empty() ? std::string_view(file_map_.front().name)
                                  : program_name_    ? std::string_view(*program_name_)
                                                     : std::string_view();
    if (!kept->signs || kept->signs_name != name) {
        kept->signs = signature_family(text, name);
        kept->signs_name = std::string(name);
    }
    return analyze(text, {.render_reports = false,
                          .signs = kept->signs,
                          .buffers = &planner_buffers_,
                          .parsed = &kept->parsed,
                          .record = record})
        .total_seconds;
}

}  // namespace tarn
