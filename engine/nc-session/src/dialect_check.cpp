#include "dialect_check.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tarn/core/text.hpp"
#include "tarn/session/dialect_signs.hpp"
#include "kept_warning.hpp"

namespace tarn {

namespace {

constexpr LocalizedText kLooksForeign{
    "這個檔案看起來是 {family} 的程式，不是 {current} 的 —— 工時是照 {current} 的讀法算的，多半不對。"
    "請確認選的控制器",
    "This file looks like a {family} program, not a {current} one — the time was computed as {current} reads it "
    "and is most likely wrong. Check the controller chosen",
    "このファイルは {current} ではなく {family} のプログラムのようです —— 時間は {current} の読み方で計算したため、"
    "おそらく正しくありません。選んだ制御装置を確認してください",
};
constexpr LocalizedText kForeign{
    "這個檔案看起來不是 {current} 的程式 —— 工時是照 {current} 的讀法算的，多半不對。請確認選的控制器",
    "This file does not look like a {current} program — the time was computed as {current} reads it and is most "
    "likely wrong. Check the controller chosen",
    "このファイルは {current} のプログラムではないようです —— 時間は {current} の読み方で計算したため、"
    "おそらく正しくありません。選んだ制御装置を確認してください",
};
// The same of one file of a joined set, named.
constexpr LocalizedText kFileLooksForeign{
    "{file} 看起來是 {family} 的程式，不是 {current} 的 —— 它是照 {current} 的讀法算的，工時多半不對。"
    "請確認選的控制器",
    "{file} looks like a {family} program, not a {current} one — it was computed as {current} reads it and the time "
    "is most likely wrong. Check the controller chosen",
    "{file} は {current} ではなく {family} のプログラムのようです —— {current} の読み方で計算したため、"
    "時間はおそらく正しくありません。選んだ制御装置を確認してください",
};
constexpr LocalizedText kFileForeign{
    "{file} 看起來不是 {current} 的程式 —— 它是照 {current} 的讀法算的，工時多半不對。請確認選的控制器",
    "{file} does not look like a {current} program — it was computed as {current} reads it and the time is most "
    "likely wrong. Check the controller chosen",
    "{file} は {current} のプログラムではないようです —— {current} の読み方で計算したため、"
    "時間はおそらく正しくありません。選んだ制御装置を確認してください",
};
constexpr LocalizedText kNoBeginPgm{
    "這個檔案沒有 BEGIN PGM 這一行 —— HEIDENHAIN 的對話式程式都從它開始，這可能不是 HEIDENHAIN 的程式",
    "This file has no BEGIN PGM line — every HEIDENHAIN conversational program starts with one; this may not be a "
    "HEIDENHAIN program",
    "このファイルには BEGIN PGM の行がありません —— HEIDENHAIN の対話形プログラムは必ずこの行で始まります。"
    "HEIDENHAIN のプログラムではない可能性があります",
};

// Lexing and parsing errors at least this many, and at least half of all
// errors: one malformed block gives two or three, a program in another
// syntax dozens.
constexpr std::uint64_t kStructuralErrors = 10;


std::string_view looks_code(ControllerFamily family) {
    switch (family) {
        case ControllerFamily::Fanuc: return kLooksFanucCode;
        case ControllerFamily::Siemens: return kLooksSiemensCode;
        case ControllerFamily::Heidenhain: return kLooksHeidenhainCode;
        default: return kForeignCode;
    }
}

// Kept in a list full of the errors such a program gives.
void warn(DiagnosticList& findings, std::string_view code, std::string message, std::uint32_t line) {
    findings.push(kept_warning(std::move(message), code, line));
}

// The text of each file of a joined text in turn, from its file map.
class FileTexts {
public:
    explicit FileTexts(const DialectCheck& check) : check_(check) {}

    // The text of file `i` (called with 0, 1, ... in turn); none past the
    // text's end.
    std::optional<std::string_view> next(std::size_t i) {
        const std::size_t start = offset_of(check_.files[i].start_line);
        if (start >= check_.text.size() && check_.files[i].start_line > 1) return std::nullopt;
        const std::size_t end =
            i + 1 < check_.files.size() ? offset_of(check_.files[i + 1].start_line) : check_.text.size();
        return check_.text.substr(start, end - start);
    }

private:
    // The byte offset of line `wanted`, walking on from the last asked for.
    std::size_t offset_of(std::uint64_t wanted) {
        while (line_ < wanted && at_ < check_.text.size()) {
            const void* feed = std::memchr(check_.text.data() + at_, '\n', check_.text.size() - at_);
            at_ = feed == nullptr ? check_.text.size()
                                  : static_cast<std::size_t>(static_cast<const char*>(feed) - check_.text.data()) + 1;
            ++line_;
        }
        return at_;
    }

    const DialectCheck& check_;
    std::size_t at_ = 0;  // byte offset of line `line_`
    std::uint64_t line_ = 1;
};

// Whether a text opens with BEGIN PGM (has_begin_pgm_header): its signs
// tell when they were read already, as HEIDENHAIN is signed by BEGIN PGM
// alone.
bool opens_with_begin_pgm(std::string_view text, std::optional<ControllerFamily> signs) {
    return signs ? *signs == ControllerFamily::Heidenhain : has_begin_pgm_header(text);
}

// Under HEIDENHAIN: a warning for each file of the text whose first line is
// not BEGIN PGM. Answers whether the first file's is not.
bool warn_missing_begin_pgm(DiagnosticList& findings, const DialectCheck& check) {
    const std::string message = render_message(check.lang, kNoBeginPgm);
    if (check.files.size() <= 1) {
        if (opens_with_begin_pgm(check.text, check.signs)) return false;
        warn(findings, kNoBeginPgmCode, message, 1);
        return true;
    }
    bool first_lacks = false;
    FileTexts texts(check);
    for (std::size_t i = 0; i < check.files.size(); ++i) {
        const FileMapEntry& file = check.files[i];
        const std::optional<std::string_view> own = texts.next(i);
        if (!own) break;  // past the text's end
        // A file left blank (one that is not run) has no first line to judge.
        if (std::all_of(own->begin(), own->end(),
                        [](char c) { return c == '\n' || is_blank_byte(static_cast<unsigned char>(c)); })) {
            continue;
        }
        if (opens_with_begin_pgm(*own, i < check.file_signs.size() ? check.file_signs[i] : std::nullopt)) continue;
        warn(findings, kNoBeginPgmCode, message, file.start_line);
        if (i == 0) first_lacks = true;
    }
    return first_lacks;
}

// Errors of the run, those of them the lexer and parser found, and the lines
// they stand on (an error dropped from a full list counts as a line of its own).
struct ErrorCounts {
    std::uint64_t all = 0;
    std::uint64_t structural = 0;
    std::uint64_t lines = 0;
};

ErrorCounts count_errors(const DiagnosticList& findings) {
    ErrorCounts c;
    std::vector<std::uint32_t> lines;
    for (const Diagnostic& d : findings.records) {
        if (d.severity < Severity::Error) continue;
        c.all += d.count;
        if (d.code.starts_with("lex.") || d.code.starts_with("parse.")) c.structural += d.count;
        lines.push_back(d.pos.line);
        lines.insert(lines.end(), d.also.begin(), d.also.end());
    }
    std::sort(lines.begin(), lines.end());
    c.lines = static_cast<std::uint64_t>(std::unique(lines.begin(), lines.end()) - lines.begin());
    c.all += findings.dropped_errors();
    c.lines += findings.dropped_errors();
    return c;
}

// Lines of a text that hold anything: the blocks it gives at most once each.
std::uint64_t filled_lines(std::string_view text) {
    std::uint64_t lines = 0;
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        const std::string_view line = text.substr(0, feed);
        if (!trim_blank_bytes_left(line).empty()) ++lines;
        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
    }
    return lines;
}

// The family a file most likely is, when it looks written for another
// controller than `family` (None: unknown), or `family` when it does not.
ControllerFamily foreign_family(ControllerFamily signed_as, std::string_view name, ControllerFamily family) {
    if (signed_as != ControllerFamily::None) return signed_as;
    const ControllerFamily named = named_family(name);
    return named == family ? ControllerFamily::None : named;
}

std::string foreign_message(const DialectCheck& check, ControllerFamily likely, std::string_view file) {
    const std::string_view current = controller_display_name(check.family);
    if (file.empty()) {
        return likely == ControllerFamily::None
                   ? render_message(check.lang, kForeign, {{"current", current}})
                   : render_message(check.lang, kLooksForeign, {{"family", controller_display_name(likely)}, {"current", current}});
    }
    return likely == ControllerFamily::None
               ? render_message(check.lang, kFileForeign, {{"file", file}, {"current", current}})
               : render_message(check.lang, kFileLooksForeign,
                                {{"file", file}, {"family", controller_display_name(likely)}, {"current", current}});
}

// A joined text in which some of the files, not all, look written for
// another controller: a warning naming each of them, at its first line, and
// true; false when none or every file does (the text is then judged as a
// whole). A file looks so when its own text carries another family's
// signature, or when errors stand on lines as many as more than half of its
// own filled lines (two at least); a HEIDENHAIN file without BEGIN PGM has
// its own warning. Files left blank are not judged.
bool warn_foreign_files(DiagnosticList& findings, const DialectCheck& check) {
    std::vector<std::uint32_t> error_lines;
    for (const Diagnostic& d : findings.records) {
        if (d.severity < Severity::Error) continue;
        error_lines.push_back(d.pos.line);
        error_lines.insert(error_lines.end(), d.also.begin(), d.also.end());
    }
    std::sort(error_lines.begin(), error_lines.end());
    error_lines.erase(std::unique(error_lines.begin(), error_lines.end()), error_lines.end());

    struct Foreign {
        std::size_t file;
        ControllerFamily likely;
    };
    std::vector<Foreign> foreign;
    std::size_t judged = 0;
    FileTexts texts(check);
    for (std::size_t i = 0; i < check.files.size(); ++i) {
        const std::optional<std::string_view> own = texts.next(i);
        if (!own) break;
        const std::uint64_t blocks = filled_lines(*own);
        if (blocks == 0) continue;
        ++judged;
        const FileMapEntry& file = check.files[i];
        const ControllerFamily signed_as = i < check.file_signs.size() && check.file_signs[i]
                                               ? *check.file_signs[i]
                                               : signature_family(*own, file.name);
        if (signed_as == check.family) continue;
        bool looks = signed_as != ControllerFamily::None;
        if (!looks) {
            const std::uint64_t last = std::uint64_t{file.start_line} + file.lines;  // one past its last line
            const auto from = std::lower_bound(error_lines.begin(), error_lines.end(), file.start_line);
            const auto to = std::lower_bound(from, error_lines.end(), last,
                                             [](std::uint32_t line, std::uint64_t end) { return line < end; });
            const auto errors = static_cast<std::uint64_t>(to - from);
            looks = errors >= 2 && errors * 2 > blocks;
        }
        if (looks) foreign.push_back(Foreign{i, foreign_family(signed_as, file.name, check.family)});
    }
    if (foreign.empty() || foreign.size() == judged) return false;
    for (const Foreign& f : foreign) {
        const FileMapEntry& file = check.files[f.file];
        warn(findings, looks_code(f.likely), foreign_message(check, f.likely, file.name), file.start_line);
    }
    return true;
}

}  // namespace

void check_dialect(DiagnosticList& findings, const DialectCheck& check) {
    const bool lacks_begin_pgm =
        check.family == ControllerFamily::Heidenhain && warn_missing_begin_pgm(findings, check);
    if (check.files.size() > 1 && warn_foreign_files(findings, check)) return;
    const ControllerFamily signed_as = check.signs ? *check.signs : signature_family(check.text, check.name);
    if (signed_as == check.family) return;
    bool foreign = signed_as != ControllerFamily::None || lacks_begin_pgm;
    if (!foreign) {
        const ErrorCounts errors = count_errors(findings);
        foreign = (errors.lines >= 2 && errors.lines > check.blocks / 2) ||
                  (errors.structural >= kStructuralErrors && errors.structural * 2 >= errors.all);
    }
    if (!foreign) return;
    const ControllerFamily likely = foreign_family(signed_as, check.name, check.family);
    warn(findings, looks_code(likely), foreign_message(check, likely, {}), 1);
}

std::string_view controller_display_name(ControllerFamily family) {
    switch (family) {
        case ControllerFamily::Fanuc: return "Fanuc";
        case ControllerFamily::Siemens: return "Siemens";
        default: return "HEIDENHAIN";
    }
}

}  // namespace tarn
