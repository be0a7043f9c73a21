#include "dialect_check.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tarn/session/dialect_signs.hpp"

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

std::string_view display_name(ControllerFamily family) {
    switch (family) {
        case ControllerFamily::Fanuc: return "Fanuc";
        case ControllerFamily::Siemens: return "Siemens";
        default: return "HEIDENHAIN";
    }
}

std::string_view looks_code(ControllerFamily family) {
    switch (family) {
        case ControllerFamily::Fanuc: return kLooksFanucCode;
        case ControllerFamily::Siemens: return kLooksSiemensCode;
        case ControllerFamily::Heidenhain: return kLooksHeidenhainCode;
        default: return kForeignCode;
    }
}

void warn(DiagnosticList& findings, std::string_view code, std::string message, std::uint32_t line) {
    Diagnostic d;
    d.message = std::move(message);
    d.code = code;
    d.severity = Severity::Warning;
    d.pos.line = line;
    d.count = 1;
    // Kept in a list full of the errors such a program gives.
    d.always_kept = true;
    findings.push(std::move(d));
}

// Under HEIDENHAIN: a warning for each file of the text whose first line is
// not BEGIN PGM. Answers whether the first file's is not.
bool warn_missing_begin_pgm(DiagnosticList& findings, const DialectCheck& check) {
    const std::string message = render_message(check.lang, kNoBeginPgm);
    if (check.files.size() <= 1) {
        if (begins_with_begin_pgm(check.text)) return false;
        warn(findings, kNoBeginPgmCode, message, 1);
        return true;
    }
    bool first_lacks = false;
    std::size_t at = 0;       // byte offset of line `line`
    std::uint64_t line = 1;
    const auto offset_of = [&](std::uint64_t wanted) {
        while (line < wanted && at < check.text.size()) {
            const void* feed = std::memchr(check.text.data() + at, '\n', check.text.size() - at);
            at = feed == nullptr ? check.text.size()
                                 : static_cast<std::size_t>(static_cast<const char*>(feed) - check.text.data()) + 1;
            ++line;
        }
        return at;
    };
    for (std::size_t i = 0; i < check.files.size(); ++i) {
        const FileMapEntry& file = check.files[i];
        const std::size_t start = offset_of(file.start_line);
        if (start >= check.text.size() && file.start_line > 1) break;  // past the text's end
        const std::size_t end = i + 1 < check.files.size() ? offset_of(check.files[i + 1].start_line) : check.text.size();
        const std::string_view own = check.text.substr(start, end - start);
        // A file left blank (one that is not run) has no first line to judge.
        if (own.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
        if (begins_with_begin_pgm(own)) continue;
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

}  // namespace

void check_dialect(DiagnosticList& findings, const DialectCheck& check) {
    const bool lacks_begin_pgm =
        check.family == ControllerFamily::Heidenhain && warn_missing_begin_pgm(findings, check);
    const ControllerFamily signed_as = signature_family(check.text, check.name);
    if (signed_as == check.family) return;
    bool foreign = signed_as != ControllerFamily::None || lacks_begin_pgm;
    if (!foreign) {
        const ErrorCounts errors = count_errors(findings);
        foreign = (errors.lines >= 2 && errors.lines > check.blocks / 2) ||
                  (errors.structural >= kStructuralErrors && errors.structural * 2 >= errors.all);
    }
    if (!foreign) return;
    ControllerFamily likely = signed_as;
    if (likely == ControllerFamily::None) {
        likely = named_family(check.name);
        if (likely == check.family) likely = ControllerFamily::None;
    }
    const std::string_view current = display_name(check.family);
    const std::string message =
        likely == ControllerFamily::None
            ? render_message(check.lang, kForeign, {{"current", current}})
            : render_message(check.lang, kLooksForeign, {{"family", display_name(likely)}, {"current", current}});
    warn(findings, looks_code(likely), message, 1);
}

}  // namespace tarn
