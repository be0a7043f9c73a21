// The files of a set and what each is: added with their texts (or known by
// their reader's description alone), their lines, program end and names,
// and, once a file stands beside another, what its text holds and calls,
// read with the parser the run reads it with.

#include "tarn/session/program_set.hpp"

#include <algorithm>
#include <utility>

#include "tarn/core/text.hpp"
#include "tarn/macro/program_reading.hpp"
#include "tarn/macro/scan.hpp"
#include "tarn/session/controller.hpp"
#include "tarn/session/dialect_signs.hpp"
#include "tarn/session/pipeline.hpp"
#include "line_count.hpp"
#include "set_graph.hpp"

namespace tarn {

std::uint32_t program_line_count(std::string_view text) {
    if (text.empty()) return 1;
    return saturated_lines(count_lines(text));
}

SyntaxOptions ProgramSet::syntax_of(std::size_t index) const {
    const ControllerFamily family = index < files_.size() ? files_[index].family : ControllerFamily::None;
    return family == ControllerFamily::None ? syntax_ : dialect_options(family).syntax;
}

namespace {

// A byte-order mark is no part of the program: it would hide the file's
// first word and show as a stray character. Lone CR line
// ends are mended as every text is.
void mend_program_text(std::string& text) {
    // Padding a serial link sent before the file's own bytes may stand
    // before the mark.
    std::size_t lead = 0;
    while (lead < text.size() && is_padding_byte(static_cast<unsigned char>(text[lead]))) ++lead;
    if (text.compare(lead, 3, "\xEF\xBB\xBF") == 0) text.erase(lead, 3);
    mend_cr_line_ends(text);
}

}  // namespace

bool ProgramSet::add_once(std::string name, std::string text, ControllerFamily family) {
    mend_program_text(text);
    for (const ProgramSetFile& file : files_) {
        if (file.name == name && file.text && *file.text == text) {
            ++repeated_texts_;
            read_as_.push_back(file.given);
            ++given_;
            return false;
        }
    }
    add_mended(std::move(name), std::move(text), family);
    return true;
}

void ProgramSet::add(std::string name, std::string text, ControllerFamily family) {
    mend_program_text(text);
    add_mended(std::move(name), std::move(text), family);
}

void ProgramSet::add(std::string name, std::string text, FileController controller) {
    mend_program_text(text);
    add_mended(std::move(name), std::move(text), controller.family, controller);
}

namespace {

// The names calls reach a file by: those of its own syntax and, whatever
// that is, its name as a named call writes it (a subprogram saved under
// ".nc" beside a Siemens main program is called by its stem).
std::vector<std::string> file_call_names(std::string_view name, std::span<const std::string> held,
                                         const SyntaxOptions& syntax) {
    std::vector<std::string> names = program_file_call_names(name, held, syntax);
    if (!syntax.identifiers && !syntax.heidenhain_syntax) {
        const std::vector<std::string> named = program_file_call_names(name, {}, siemens_syntax());
        names.insert(names.end(), named.begin(), named.end());
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    return names;
}

}  // namespace

void ProgramSet::add_mended(std::string name, std::string text, ControllerFamily family,
                            std::optional<FileController> controller) {
    ProgramSetFile file;
    if (controller) {
        file.written = controller->written;
        file.written_known = true;
        file.signs = controller->signs;
        file.family_fallback = controller->fallback;
    }
    const SyntaxOptions syntax = family == ControllerFamily::None ? syntax_ : dialect_options(family).syntax;
    file.lines = program_line_count(text);
    file.ends_program = has_program_end(text, syntax);
    file.names = file_call_names(name, {}, syntax);
    file.name = std::move(name);
    file.text = std::move(text);
    file.family = family == family_ ? ControllerFamily::None : family;
    read_as_.push_back(given_);
    file.given = given_++;
    files_.push_back(std::move(file));
    graph_.reset();
    // What a file is and what it calls matter only beside another file: a
    // single file runs as it is, unread here.
    if (files_.size() == 2) read_file(files_.front());
    if (files_.size() >= 2) read_file(files_.back());
    if (files_.size() == 2) settle_fallback_family(0);
    if (files_.size() >= 2) settle_fallback_family(files_.size() - 1);
}

std::vector<std::string> siemens_calls(std::string_view text) { return read_program(text, siemens_syntax()).calls; }

bool may_hold_procs(std::string_view text) {
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
        if ((text[at] | 0x20) == 'p' && ascii_iequals(text.substr(at, 4), "PROC")) return true;
    }
    return false;
}

std::vector<std::string> siemens_procs(std::string_view text, ControllerFamily read_in, ControllerFamily written) {
    if (read_in != ControllerFamily::Siemens && written != ControllerFamily::Siemens) return {};
    if (!may_hold_procs(text)) return {};
    std::vector<std::string> held = read_program(text, siemens_syntax()).held;
    std::sort(held.begin(), held.end());
    return held;
}

bool calls_answered_by(std::span<const std::string> calls, std::span<const std::string> procs) {
    for (const std::string& call : calls) {
        std::size_t from = 0;
        while (from <= call.size()) {
            const std::size_t bar = std::min(call.find(kCallOr, from), call.size());
            const std::string_view name = std::string_view(call).substr(from, bar - from);
            if (std::binary_search(procs.begin(), procs.end(), name)) return true;
            from = bar + 1;
        }
    }
    return false;
}

std::vector<std::string> ProgramSet::siemens_procs_of(std::size_t index) const {
    const ProgramSetFile& file = files_[index];
    if (!file.read || !file.text) return {};
    // Read in Siemens, the file's reading holds them already.
    if (family_of(index) == ControllerFamily::Siemens) return file.held;
    return siemens_procs(*file.text, family_of(index), file.written);
}

bool ProgramSet::calls_siemens_procs(std::size_t index) const {
    const ProgramSetFile& file = files_[index];
    if (!file.text || (file.signs && *file.signs != ControllerFamily::None)) return false;
    std::optional<std::vector<std::string>> calls = file.siemens_calls;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (i == index) continue;
        const std::vector<std::string> procs = siemens_procs_of(i);
        if (procs.empty()) continue;
        if (!calls) calls = siemens_calls(*file.text);
        if (calls_answered_by(*calls, procs)) return true;
    }
    return false;
}

std::optional<ControllerFamily> ProgramSet::signs_of(std::size_t index) const {
    if (index >= files_.size()) return std::nullopt;
    const std::optional<ControllerFamily> signs = files_[index].signs;
    if (!signs || *signs != ControllerFamily::None || family_of(index) == ControllerFamily::Siemens) return signs;
    return calls_siemens_procs(index) ? ControllerFamily::Siemens : ControllerFamily::None;
}

// A program read in the caller's controller for want of any sign (a main
// program saved as ".nc" that holds only G words and names) is a Siemens
// program when the names it calls are PROC programs of the set's Siemens
// files (calls_siemens_procs): it is read as one.
void ProgramSet::settle_fallback_family(std::size_t index) {
    const auto undecided = [this](std::size_t i) {
        FileController controller;
        controller.family = family_of(i);
        controller.fallback = files_[i].family_fallback;
        return files_[i].text && waits_on_proc_calls(controller);
    };
    const auto settles = [&](std::size_t i) {
        ProgramSetFile& file = files_[i];
        if (!file.siemens_calls) file.siemens_calls = siemens_calls(*file.text);
        return calls_siemens_procs(i);
    };
    std::vector<std::size_t> settled;
    if (!siemens_procs_of(index).empty()) {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (i != index && undecided(i) && settles(i)) settled.push_back(i);
        }
    } else if (undecided(index) && settles(index)) {
        settled.push_back(index);
    }
    for (const std::size_t i : settled) {
        ProgramSetFile& file = files_[i];
        file.family = family_ == ControllerFamily::Siemens ? ControllerFamily::None : ControllerFamily::Siemens;
        file.family_fallback = false;
        file.ends_program = has_program_end(*file.text, siemens_syntax());
        file.names = file_call_names(file.name, {}, siemens_syntax());
        file.held.clear();
        file.read = false;
        read_file(file);
        graph_.reset();
    }
}

void ProgramSet::read_file(ProgramSetFile& file) {
    if (!file.text || file.read) return;
    file.read = true;
    const SyntaxOptions syntax = file.family == ControllerFamily::None ? syntax_ : dialect_options(file.family).syntax;
    ProgramReading reading;
    if (has_macro_statements(*file.text, syntax)) {
        reading = read_program(*file.text, syntax);
    } else {
        // The run reads such a text on its plain path, which calls nothing;
        // only a Fanuc O word is held without one.
        reading.program_words = holds_program_words(*file.text, syntax);
        file.held_unread = reading.program_words && !syntax.identifiers && !syntax.heidenhain_syntax;
    }
    file.program = reading.program_words;
    file.ends_program = file.ends_program && file.program;
    // What the file tells of its controller is decided once, as the front
    // ends decide it (file_controller), unless it came with the file.
    if (!file.written_known) {
        const FileController controller = file_controller(ControllerFamily::None, file.name, *file.text, {});
        file.written = controller.written;
        file.signs = controller.signs;
    }
    file.calls = reading.calls;
    // Calls reach a program by the O word or PROC header that starts it;
    // a HEIDENHAIN program by its file alone.
    if (!reading.held.empty() && !syntax.heidenhain_syntax) {
        file.held = reading.held;
        file.names.insert(file.names.end(), reading.held.begin(), reading.held.end());
        std::sort(file.names.begin(), file.names.end());
        file.names.erase(std::unique(file.names.begin(), file.names.end()), file.names.end());
    }
}

void ProgramSet::add_described(std::string name, std::uint64_t lines, bool ends_program,
                               std::vector<std::string> calls, std::vector<std::string> held) {
    ProgramSetFile file;
    file.lines = std::max<std::uint32_t>(1, saturated_lines(lines));
    file.ends_program = ends_program;
    file.calls = std::move(calls);
    file.names = file_call_names(name, held, syntax_);
    if (!syntax_.heidenhain_syntax) {
        file.held = std::move(held);
        std::sort(file.held.begin(), file.held.end());
    }
    file.name = std::move(name);
    read_as_.push_back(given_);
    file.given = given_++;
    files_.push_back(std::move(file));
    graph_.reset();
}

std::optional<std::size_t> ProgramSet::file_given_at(std::size_t given) const {
    if (given >= read_as_.size()) return std::nullopt;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (files_[i].given == read_as_[given]) return i;
    }
    return std::nullopt;
}

void ProgramSet::add_alias(std::size_t index, std::string again) {
    if (index >= files_.size()) return;
    ProgramSetFile& file = files_[index];
    const std::vector<std::string> more = file_call_names(again, {}, syntax_of(index));
    file.names.insert(file.names.end(), more.begin(), more.end());
    std::sort(file.names.begin(), file.names.end());
    file.names.erase(std::unique(file.names.begin(), file.names.end()), file.names.end());
    file.aliases.push_back(std::move(again));
    graph_.reset();
}

ControllerFamily ProgramSet::family_of(std::size_t index) const {
    const ControllerFamily family = index < files_.size() ? files_[index].family : ControllerFamily::None;
    return family == ControllerFamily::None ? family_ : family;
}

std::size_t ProgramSet::program_end_count() const {
    return static_cast<std::size_t>(
        std::count_if(files_.begin(), files_.end(), [](const ProgramSetFile& f) { return f.ends_program; }));
}

}  // namespace tarn
