// POPEN, PCLOS, DPRNT and BPRNT. DPRNT lines are captured, formatted as the
// control would send them: a probe program's output can be checked offline.

#include "dprnt.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "expander_core.hpp"

namespace tarn {

namespace {

// Integer plus decimal digits of one variable field at most.
constexpr std::uint32_t kMaxFieldDigits = 9;
// A field whose scaled value reaches this prints "?".
constexpr double kFieldOverflow = 1e18;

constexpr std::uint64_t kPowersOfTen[10] = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000,
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Letters, digits and & * + - / ? @ _: what DPRNT can send.
bool is_printable(char c) {
    if (is_ascii_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    switch (c) {
        case '&': case '*': case '+': case '-': case '/': case '?': case '@': case '_':
            return true;
        default:
            return false;
    }
}

// The character whose code is the byte `c` (a byte of a multi-byte
// character is shown as the Latin-1 character of that code), as UTF-8.
std::string byte_as_character(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) return std::string(1, c);
    std::string out;
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    return out;
}

struct FieldContext {
    VariableStore& store;
    DiagnosticList& diagnostics;
    SourcePos pos;
    SnapshotRef snapshot;
};

// Prints the value of #n with a sign position, `int_digits` integer digits
// and `dec_digits` decimals.
void append_value(std::string& out, std::uint32_t n, std::uint32_t int_digits, std::uint32_t dec_digits,
                  const std::string& number, FieldContext& context) {
    const MacroValue value =
        context.store.read_variable(static_cast<double>(n), context.pos, context.diagnostics, context.snapshot);
    const double v = value.value_or(0.0);
    if (!std::isfinite(v)) {
        context.diagnostics.report(DprntMessages::not_finite, context.pos, {{"number", number}});
        return;
    }
    const std::uint64_t scale = kPowersOfTen[dec_digits];
    const double scaled = std::round(std::fabs(v) * static_cast<double>(scale));
    if (!(scaled < kFieldOverflow)) {
        out.push_back('?');
        return;
    }
    const auto units = static_cast<std::uint64_t>(scaled);
    out.push_back(v < 0.0 && units != 0 ? '-' : ' ');

    const std::uint64_t whole = units / scale;
    const std::string integer = format_uint(whole);
    if (whole == 0 && int_digits == 0) {
        // No integer digits asked for and none to print.
    } else if (integer.size() > int_digits) {
        out.append(integer, integer.size() - int_digits, int_digits);
        const std::string shown = format_shortest(v);
        const std::string int_text = format_uint(int_digits);
        context.diagnostics.report(DprntMessages::truncated, context.pos,
                                   {{"number", number}, {"value", shown}, {"int", int_text}});
    } else {
        out.append(int_digits - integer.size(), ' ');
        out.append(integer);
    }
    if (dec_digits > 0) {
        const std::string fraction = format_uint(units % scale);
        out.push_back('.');
        out.append(dec_digits - fraction.size(), '0');
        out.append(fraction);
    }
}

// One variable field "#n[ab]" starting after its "#"; answers where the
// scan goes on.
std::size_t append_field(std::string& out, std::string_view body, std::size_t at, FieldContext& context) {
    std::size_t i = at;
    std::uint64_t n = 0;
    while (i < body.size() && is_ascii_digit(body[i])) {
        n = n * 10 + static_cast<std::uint64_t>(body[i] - '0');
        if (n > 4294967295u) n = 4294967295u;
        ++i;
    }
    if (i == at) {
        context.diagnostics.report(DprntMessages::bad_var, context.pos);
        return at;
    }
    const std::string number = format_uint(n);

    while (i < body.size() && is_blank(body[i])) ++i;
    if (i >= body.size() || body[i] != '[') {
        context.diagnostics.report(DprntMessages::missing_format, context.pos, {{"number", number}});
        return i;
    }
    ++i;

    std::uint64_t count = 0;
    std::uint32_t digits[2] = {0, 0};
    while (i < body.size()) {
        const char c = body[i++];
        if (c == ']') break;
        if (c == ' ' || c == '\t') continue;
        if (!is_ascii_digit(c)) {
            const std::string ch = byte_as_character(c);
            context.diagnostics.report(DprntMessages::format_not_digit, context.pos, {{"ch", ch}});
            return i;
        }
        if (count < 2) digits[count] = static_cast<std::uint32_t>(c - '0');
        ++count;
    }
    if (count != 2) {
        const std::string gave = format_uint(count);
        context.diagnostics.report(DprntMessages::format_not_two_digits, context.pos,
                                   {{"number", number}, {"n", gave}});
        return i;
    }
    if (digits[0] + digits[1] > kMaxFieldDigits) {
        const std::string max = format_uint(kMaxFieldDigits);
        const std::string int_text = format_uint(digits[0]);
        const std::string dec_text = format_uint(digits[1]);
        context.diagnostics.report(DprntMessages::too_many_digits, context.pos,
                                   {{"max", max}, {"number", number}, {"int", int_text}, {"dec", dec_text}});
    }
    append_value(out, static_cast<std::uint32_t>(n), digits[0], digits[1], number, context);
    return i;
}

}  // namespace

void append_dprnt(std::string& out, std::string_view arguments, VariableStore& store, DiagnosticList& diagnostics,
                  SourcePos pos, SnapshotRef snapshot) {
    std::string_view body = arguments;
    if (arguments.size() >= 2 && arguments.front() == '[' && arguments.back() == ']') {
        body = arguments.substr(1, arguments.size() - 2);
    } else {
        diagnostics.report(DprntMessages::unbalanced, pos);
    }
    FieldContext context{store, diagnostics, pos, snapshot};
    std::size_t at = 0;
    while (at < body.size()) {
        const char c = body[at];
        if (is_blank(c)) {
            ++at;
        } else if (c == '#') {
            at = append_field(out, body, at + 1, context);
        } else if (is_printable(c)) {
            out.push_back(c == '*' ? ' ' : c);
            ++at;
        } else {
            const std::string ch = byte_as_character(c);
            diagnostics.report(DprntMessages::bad_char, pos, {{"ch", ch}});
            ++at;
        }
    }
}

std::string format_dprnt(std::string_view arguments, VariableStore& store, DiagnosticList& diagnostics,
                         SourcePos pos, SnapshotRef snapshot) {
    std::string line;
    append_dprnt(line, arguments, store, diagnostics, pos, snapshot);
    return line;
}

StatementOutcome ExpanderCore::execute_output_statement(const BufferedBlock& /*block*/, const Statement& statement,
                                                    std::uint64_t /*index*/, SourcePos pos) {
    switch (statement.kind()) {
        case StatementKind::Popen:
            output_open_ = true;
            break;
        case StatementKind::Pclos:
            output_open_ = false;
            break;
        case StatementKind::Print: {
            const Statement::Print& print = *statement.get<Statement::Print>();
            if (print.binary) {
                if (!bprnt_warned_) {
                    bprnt_warned_ = true;
                    diagnostics_.report(DprntMessages::bprnt_not_implemented, pos);
                }
                break;
            }
            if (!output_open_ && !dprnt_warned_) {
                dprnt_warned_ = true;
                diagnostics_.report(DprntMessages::dprnt_without_popen, pos);
            }
            // Formatted in either case: its findings count even when the line
            // is not kept.
            dprnt_line_.clear();
            append_dprnt(dprnt_line_, print.args.view(text_), variables_, diagnostics_, pos, lazy_snapshot());
            if (dprnt_output_.captured_lines.size() < dprnt_output_.line_limit) {
                dprnt_output_.captured_lines.push_back(dprnt_line_);
            } else {
                ++dprnt_output_.dropped_lines;
            }
            break;
        }
        default:
            break;
    }
    return StatementOutcome::Continue;
}

}  // namespace tarn
