#include "tarn/macro/eval.hpp"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "tarn/lex/lexer.hpp"
#include "messages.hpp"
#include "names.hpp"

namespace tarn {

namespace {

// Inside the evaluator a value is a plain double and null is NaN: no
// finite result is ever NaN, and every operation that could produce a
// non-finite number is tested before its result is passed on. Keeping the
// value in one register keeps the recursion's frames small.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

inline bool is_null(double v) { return v != v; }
inline double or_zero(double v) { return is_null(v) ? 0.0 : v; }
inline bool truth(double v) { return !is_null(v) && v != 0.0; }
inline double flag(bool b) { return b ? 1.0 : 0.0; }

inline double from_value(MacroValue v) { return v.has_number() && std::isfinite(v.number) ? v.number : kNull; }
inline MacroValue to_value(double v) { return is_null(v) ? MacroValue::null() : MacroValue::of(v); }

constexpr double kDegreesPerRadian = 180.0 / 3.141592653589793;
constexpr double kRadiansPerDegree = 3.141592653589793 / 180.0;

// Sine and cosine of an angle in degrees. The angle is reduced by whole
// turns and quarter turns in degrees first, so multiples of 90 give exact
// zeros and ones (COS[90] is 0, not 6e-17).
void sin_cos_degrees(double degrees, double& s, double& c) {
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0) r += 360.0;
    const double quarter = std::round(r / 90.0);
    const double rad = (r - quarter * 90.0) * kRadiansPerDegree;  // within +-45 degrees
    const double sr = std::sin(rad);
    const double cr = std::cos(rad);
    switch (static_cast<int>(quarter) & 3) {
        case 0: s = sr; c = cr; break;
        case 1: s = cr; c = -sr; break;
        case 2: s = -sr; c = -cr; break;
        default: s = -cr; c = sr; break;
    }
    s += 0.0;  // no negative zero
    c += 0.0;
}

// Operands of the bitwise operators: truncated toward zero to a signed
// 64-bit integer (saturating), of which the low 32 bits are used.
std::uint32_t low_32_bits(double v) {
    const double t = std::trunc(or_zero(v));
    std::int64_t i;
    if (t >= 9223372036854775808.0) {
        i = std::numeric_limits<std::int64_t>::max();
    } else if (t <= -9223372036854775808.0) {
        i = std::numeric_limits<std::int64_t>::min();
    } else {
        i = static_cast<std::int64_t>(t);
    }
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(i));
}

// A Heidenhain parameter name: Q, QL or QR (either case) and one or more
// digits. `number` is the value after the Q when it is a plain Q name whose
// digits fit 32 bits.
bool is_q_parameter_name(std::string_view name, std::optional<std::uint32_t>& number) {
    number.reset();
    if (name.size() < 2 || (name[0] != 'Q' && name[0] != 'q')) return false;
    std::size_t i = 1;
    const char second = name[1];
    if (second == 'L' || second == 'l' || second == 'R' || second == 'r') ++i;
    if (i >= name.size()) return false;
    std::uint64_t value = 0;
    bool fits = true;
    for (std::size_t k = i; k < name.size(); ++k) {
        const char c = name[k];
        if (c < '0' || c > '9') return false;
        if (fits) {
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > 4294967295u) fits = false;
        }
    }
    if (i == 1 && fits) number = static_cast<std::uint32_t>(value);
    return true;
}

// What a parameter whose value the control holds is: Q108 the tool radius,
// Q100 to Q199 preset by the control, any other read from it or left in it.
const LocalizedText& unknown_parameter(std::string_view name) {
    std::optional<std::uint32_t> number;
    if (is_q_parameter_name(name, number) && number) {
        if (*number == 108) return kUnknownToolRadius;
        if (*number >= 100 && *number <= 199) return kUnknownPreset;
    }
    return kUnknownParameter;
}

// The name without its index: "A_IN" of "A_IN[3]".
std::string_view bare_system_name(std::string_view written) { return written.substr(0, written.find('[')); }

// Whether a system name, written with its index, is one of `names`.
bool is_one_of(std::string_view written, std::initializer_list<std::string_view> names) {
    const std::string_view name = bare_system_name(written);
    for (const std::string_view one : names) {
        if (ascii_iequals(name, one)) return true;
    }
    return false;
}

class Evaluator {
public:
    Evaluator(std::span<const Expr> pool, EvalContext& context) : pool_(pool), context_(context) {}

    double eval(std::uint32_t node, std::uint32_t depth);
    std::uint64_t visited() const { return visited_; }

private:
    double binary(const BinaryExpr& e, std::uint32_t depth);
    [[gnu::noinline]] double quotient(const BinaryExpr& e, std::uint32_t depth);
    double call(const CallExpr& e, std::uint32_t depth);
    double one_argument(Keyword function, double argument);
    double two_arguments(Keyword function, double first, double second);
    double adp(std::uint32_t argument, std::uint32_t depth);
    double prm(const PrmExpr& e, std::uint32_t depth);
    [[gnu::noinline]] double name(const NameExpr& e);
    double defined(std::uint32_t operand, std::uint32_t depth);
    double variable(std::uint32_t operand, std::uint32_t depth);
    double finite_or_report(double v);
    double finite_or_report(double v, Keyword function);
    double address_increment() const;

    // Findings.
    void report(const MessageDef& def);
    void report_function(const MessageDef& def, Keyword function);
    void report_name(const MessageDef& def, std::string_view name);
    void report_count(const MessageDef& def, std::string_view placeholder, std::uint32_t value);
    void give_up();
    double stop_with_alarm(const MessageDef& def);
    // A read of a value the control holds and this run cannot know: the
    // name it is written by (a system number when `name` is null) and what
    // it is. The name is spelled out only for a finding.
    void note_unknown(const NameExpr* name, double number, const LocalizedText& what);
    std::string unknown_name() const;
    // A divisor of 0: an alarm of the program's own making, or a value not
    // known here taken as 0 (`unknown`).
    double divide_by_zero(const MessageDef& alarm, bool unknown);

    std::span<const Expr> pool_;
    EvalContext& context_;
    std::uint64_t visited_ = 0;
    bool gave_up_ = false;
    std::uint32_t unknown_reads_ = 0;
    const LocalizedText* unknown_what_ = nullptr;
    // Set with unknown_what_ (left unset until then: an evaluation that
    // reads nothing unknown pays nothing for them).
    const NameExpr* unknown_name_;
    double unknown_number_;
};

void Evaluator::report(const MessageDef& def) { context_.diagnostics.report(def, context_.position); }

void Evaluator::report_function(const MessageDef& def, Keyword function) {
    context_.diagnostics.report(def, context_.position, {{"func", keyword_name(function)}});
}

void Evaluator::report_name(const MessageDef& def, std::string_view name) {
    const std::string shown = replace_invalid_utf8(name);
    context_.diagnostics.report(def, context_.position, {{"name", shown}});
}

void Evaluator::report_count(const MessageDef& def, std::string_view placeholder, std::uint32_t value) {
    const std::string shown = format_uint(value);
    context_.diagnostics.report(def, context_.position, {{placeholder, shown}});
}

// A pool nested deeper than any parsed expression, or one whose shared
// operands multiply the work beyond bound: the whole expression is null.
void Evaluator::give_up() {
    if (gave_up_) return;
    gave_up_ = true;
    report(kMacroBadExpr);
}

// An alarm of the control: the finding, and nothing more of this
// evaluation (the run ends at its block).
double Evaluator::stop_with_alarm(const MessageDef& def) {
    report(def);
    context_.alarm = true;
    gave_up_ = true;
    return kNull;
}

void Evaluator::note_unknown(const NameExpr* name, double number, const LocalizedText& what) {
    ++unknown_reads_;
    unknown_name_ = name;
    unknown_number_ = number;
    unknown_what_ = &what;
}

std::string Evaluator::unknown_name() const {
    if (unknown_name_ == nullptr) return "#" + format_shortest(unknown_number_);
    const std::string_view written = TextSpan{unknown_name_->start, unknown_name_->end}.view(context_.text);
    return replace_invalid_utf8(unknown_name_->dollar ? "$" + std::string(written) : std::string(written));
}

double Evaluator::divide_by_zero(const MessageDef& alarm, bool unknown) {
    if (!unknown || unknown_what_ == nullptr) return stop_with_alarm(alarm);
    const std::string what = render_message(context_.diagnostics.lang, *unknown_what_);
    const std::string name = unknown_name();
    context_.diagnostics.report(kMacroDivideByUnknown, context_.position, {{"name", name}, {"what", what}});
    context_.alarm = true;
    gave_up_ = true;
    return kNull;
}

double Evaluator::finite_or_report(double v) {
    if (std::isfinite(v)) return v;
    report(kMacroNonFinite);
    return kNull;
}

double Evaluator::finite_or_report(double v, Keyword function) {
    if (std::isfinite(v)) return v;
    report_function(kMacroNonFiniteFunction, function);
    return kNull;
}

double Evaluator::eval(std::uint32_t node, std::uint32_t depth) {
    if (gave_up_) return kNull;
    if (node >= pool_.size()) {
        report(kMacroBadExpr);
        return kNull;
    }
    if (depth >= kMaxEvalDepth || ++visited_ > kMaxEvalNodes) {
        give_up();
        return kNull;
    }
    const Expr& e = pool_[node];
    switch (e.kind) {
        case ExprKind::Number:
        case ExprKind::NumberWithPoint: {
            return e.number.has_value && std::isfinite(e.number.value) ? e.number.value : kNull;
        }
        case ExprKind::Constant:
            return finite_or_report(e.constant);
        case ExprKind::Variable:
            return variable(e.unary.operand, depth);
        case ExprKind::Neg: {
            const double v = eval(e.unary.operand, depth + 1);
            return is_null(v) ? kNull : -v;
        }
        case ExprKind::Not:
            return flag(!truth(eval(e.unary.operand, depth + 1)));
        case ExprKind::Defined:
            return defined(e.unary.operand, depth);
        case ExprKind::Binary:
            return binary(e.binary, depth);
        case ExprKind::Call:
            return call(e.call, depth);
        case ExprKind::Prm:
            return prm(e.prm, depth);
        case ExprKind::Name:
            return name(e.name);
        case ExprKind::Text:
        case ExprKind::Empty:
        case ExprKind::Error:
            return kNull;
    }
    return kNull;
}

double Evaluator::variable(std::uint32_t operand, std::uint32_t depth) {
    // A number written out (#1), the usual case, read as eval reads it.
    double number;
    if (operand < pool_.size() && pool_[operand].is_number() && !gave_up_ && depth + 1 < kMaxEvalDepth &&
        visited_ < kMaxEvalNodes) {
        ++visited_;
        const Expr& e = pool_[operand];
        number = e.number.has_value && std::isfinite(e.number.value) ? e.number.value : kNull;
    } else {
        number = eval(operand, depth + 1);
    }
    if (gave_up_) return kNull;
    if (is_null(number)) {
        report(kMacroNullVariableIndex);
        return kNull;
    }
    const MacroValue value =
        context_.store.read_variable(number, context_.position, context_.diagnostics, context_.snapshot);
    // A system number this run has no value for: the control's own.
    if (value.is_null() && number >= 1000.0) note_unknown(nullptr, number, kUnknownControlValue);
    return from_value(value);
}

double Evaluator::defined(std::uint32_t operand, std::uint32_t depth) {
    if (operand < pool_.size() && pool_[operand].kind == ExprKind::Name) {
        const NameExpr& n = pool_[operand].name;
        const std::optional<MacroValue> found =
            context_.store.lookup_named(TextSpan{n.start, n.end}.view(context_.text));
        return flag(found && found->has_number());
    }
    return flag(!is_null(eval(operand, depth + 1)));
}

// A division or MOD: whether its divisor read a value not known here is
// asked only by these, so that other operators keep nothing across the
// evaluation of their right operand.
double Evaluator::quotient(const BinaryExpr& e, std::uint32_t depth) {
    const double l = eval(e.left, depth + 1);
    const std::uint32_t unknown_before = unknown_reads_;
    const double r = eval(e.right, depth + 1);
    // The divisor read a value not known here.
    const bool unknown_right = unknown_reads_ != unknown_before;
    if (gave_up_) return kNull;
    if (e.op == BinaryOp::Mod) {
        const double a = std::round(or_zero(l));
        const double b = std::round(or_zero(r));
        if (b == 0.0) return divide_by_zero(kMacroDivideByZeroMod, unknown_right);
        return finite_or_report(std::fmod(a, b));
    }
    const double d = or_zero(r);
    if (d == 0.0) return divide_by_zero(kMacroDivideByZero, unknown_right);
    return finite_or_report(or_zero(l) / d);
}

double Evaluator::binary(const BinaryExpr& e, std::uint32_t depth) {
    if (e.op == BinaryOp::Mod || e.op == BinaryOp::Div) return quotient(e, depth);
    const double l = eval(e.left, depth + 1);
    const double r = eval(e.right, depth + 1);
    if (gave_up_) return kNull;
    switch (e.op) {
        case BinaryOp::And: return flag(truth(l) && truth(r));
        case BinaryOp::Or: return flag(truth(l) || truth(r));
        case BinaryOp::Xor: return flag(truth(l) != truth(r));
        case BinaryOp::Mod:
        case BinaryOp::Div: return kNull;  // taken by quotient above
        case BinaryOp::Pow: return finite_or_report(std::pow(or_zero(l), or_zero(r)));
        case BinaryOp::Add: return finite_or_report(or_zero(l) + or_zero(r));
        case BinaryOp::Sub: return finite_or_report(or_zero(l) - or_zero(r));
        case BinaryOp::Mul: return finite_or_report(or_zero(l) * or_zero(r));
        case BinaryOp::BitAnd: return static_cast<double>(low_32_bits(l) & low_32_bits(r));
        case BinaryOp::BitOr: return static_cast<double>(low_32_bits(l) | low_32_bits(r));
        case BinaryOp::BitXor: return static_cast<double>(low_32_bits(l) ^ low_32_bits(r));
        case BinaryOp::Eq:
        case BinaryOp::Ne: {
            bool equal;
            if (is_null(l) || is_null(r)) {
                equal = is_null(l) && is_null(r);
            } else {
                equal = l == r;
            }
            return flag(e.op == BinaryOp::Eq ? equal : !equal);
        }
        case BinaryOp::Gt: return flag(or_zero(l) > or_zero(r));
        case BinaryOp::Lt: return flag(or_zero(l) < or_zero(r));
        case BinaryOp::Ge: return flag(or_zero(l) >= or_zero(r));
        case BinaryOp::Le: return flag(or_zero(l) <= or_zero(r));
    }
    report(kMacroBadExpr);  // an operator byte outside the list
    return kNull;
}

double Evaluator::call(const CallExpr& e, std::uint32_t depth) {
    if (!e.second && e.function == Keyword::Adp) return adp(e.first, depth);
    const double first = eval(e.first, depth + 1);
    if (e.second) {
        const double second = eval(e.second.value, depth + 1);
        if (gave_up_) return kNull;
        return two_arguments(e.function, first, second);
    }
    if (gave_up_) return kNull;
    return one_argument(e.function, first);
}

double Evaluator::address_increment() const {
    double increment = 1.0;
    switch (context_.address_letter) {
        case 'I': case 'J': case 'K': case 'Q': case 'R': case 'U': case 'V': case 'W': case 'X': case 'Y':
        case 'Z': case 'i': case 'j': case 'k': case 'q': case 'r': case 'u': case 'v': case 'w': case 'x':
        case 'y': case 'z':
            increment = context_.linear_increment;
            break;
        case 'A': case 'B': case 'C': case 'a': case 'b': case 'c':
            increment = context_.rotary_increment;
            break;
        case 'E': case 'F': case 'e': case 'f':
            increment = context_.feed_increment;
            break;
        default:
            break;
    }
    // An unusable increment (zero, negative, not finite) rounds to whole units.
    return std::isfinite(increment) && increment > 0.0 ? increment : 1.0;
}

double Evaluator::one_argument(Keyword function, double argument) {
    const double x = or_zero(argument);
    double result;
    switch (function) {
        case Keyword::Sin:
        case Keyword::Cos:
        case Keyword::Tan: {
            double s, c;
            sin_cos_degrees(x, s, c);
            result = function == Keyword::Sin ? s : function == Keyword::Cos ? c : s / c;
            break;
        }
        case Keyword::Asin:
            if (std::fabs(x) > 1.0) {
                report(kMacroDomainErrorAsin);
                return kNull;
            }
            result = std::asin(x) * kDegreesPerRadian;
            if (result < 0.0) result += 360.0;
            break;
        case Keyword::Acos:
            if (std::fabs(x) > 1.0) {
                report(kMacroDomainErrorAcos);
                return kNull;
            }
            result = std::acos(x) * kDegreesPerRadian;
            break;
        case Keyword::Atan:
            result = std::atan(x) * kDegreesPerRadian;
            break;
        case Keyword::Sqrt:
            if (x < 0.0) {
                report(kMacroDomainErrorSqrt);
                return kNull;
            }
            result = std::sqrt(x);
            break;
        case Keyword::Abs:
            result = std::fabs(x);
            break;
        case Keyword::Ln:
            if (x <= 0.0) {
                report(kMacroDomainErrorLn);
                return kNull;
            }
            result = std::log(x);
            break;
        case Keyword::Exp:
            result = std::exp(x);
            break;
        case Keyword::Round:
            if (context_.in_address) {
                const double increment = address_increment();
                result = std::round(x / increment) * increment;
            } else {
                result = std::round(x);  // half away from zero
            }
            break;
        case Keyword::Fix:
            result = std::trunc(x);
            break;
        case Keyword::Fup:
            result = x >= 0.0 ? std::ceil(x) : std::floor(x);
            break;
        case Keyword::Bin:
        case Keyword::Bcd:
            report_function(kMacroUnsupportedFunction, function);
            return kNull;
        default:  // POW, MOD and the keywords that are no functions
            report_function(kMacroNotAFunction, function);
            return kNull;
    }
    return finite_or_report(result, function);
}

double Evaluator::two_arguments(Keyword function, double first, double second) {
    const double a = or_zero(first);
    const double b = or_zero(second);
    switch (function) {
        case Keyword::Atan: {
            // The angle of the point (b, a), within [0, 360).
            double angle = std::fmod(std::atan2(a, b) * kDegreesPerRadian, 360.0);
            if (angle < 0.0) angle += 360.0;
            if (angle >= 360.0) angle = 0.0;  // a tiny negative angle rounds up to a full turn
            return finite_or_report(angle + 0.0);
        }
        case Keyword::Pow:
            return finite_or_report(std::pow(a, b));
        default:
            report_function(kMacroFunctionArity, function);
            return kNull;
    }
}

double Evaluator::adp(std::uint32_t argument, std::uint32_t depth) {
    if (argument >= pool_.size()) {
        report(kMacroBadExpr);
        return kNull;
    }
    const Expr& arg = pool_[argument];
    if (arg.kind != ExprKind::Variable) {
        eval(argument, depth + 1);
        if (gave_up_) return kNull;
        report(kMacroAdpArgument);
        return kNull;
    }
    const double number = eval(arg.unary.operand, depth + 2);
    if (gave_up_) return kNull;
    const std::optional<std::uint32_t> n = is_null(number) ? std::nullopt : variable_number(number);
    if (!n) {
        report(kMacroAdpBadNumber);
        return kNull;
    }
    const LocalFrame* frame = context_.store.current_frame();
    if (*n == 0 || *n > kLocalSlots || frame == nullptr) {
        report_count(kMacroAdpRange, "n", *n);
        return kNull;
    }
    const double value = from_value(
        context_.store.read_variable(*n, context_.position, context_.diagnostics, context_.snapshot));
    if (is_null(value)) return kNull;
    return finite_or_report(value / frame->adp_factors[*n - 1], Keyword::Adp);
}

double Evaluator::prm(const PrmExpr& e, std::uint32_t depth) {
    const double number = eval(e.number, depth + 1);
    const double second = e.second ? eval(e.second.value, depth + 1) : kNull;
    if (gave_up_) return kNull;
    const std::optional<std::uint32_t> parameter = is_null(number) ? std::nullopt : variable_number(number);
    if (!parameter) {
        report(kMacroPrmBadParam);
        return kNull;
    }
    if (e.form == PrmForm::Bit || e.form == PrmForm::Axis) {
        const bool valid = e.second && !is_null(second) && variable_number(second);
        if (!valid) {
            report(e.form == PrmForm::Bit ? kMacroPrmBadBitIndex : kMacroPrmBadAxisIndex);
            return kNull;
        }
    }
    // No controller parameters are known for any machine.
    if (!context_.prm_warned) {
        context_.prm_warned = true;
        report_count(kMacroPrmNoData, "p", *parameter);
    }
    return kNull;
}

double Evaluator::name(const NameExpr& e) {
    const std::string_view written = TextSpan{e.start, e.end}.view(context_.text);
    if (e.dollar) {
        // Once per name and run, however often a loop reads it.
        if (context_.store.first_input_read(input_key(written))) {
            report_name(is_machine_input(written) ? kMacroSystemVariableMachineInput : kMacroSystemVariableUnsupported,
                        written);
        }
        note_unknown(&e, 0.0, kUnknownControlValue);
        return kNull;
    }
    if (const std::optional<MacroValue> found = context_.store.lookup_named(written)) {
        if (context_.store.is_unknown(written)) note_unknown(&e, 0.0, unknown_parameter(written));
        return from_value(*found);
    }
    std::optional<std::uint32_t> q_number;
    if (context_.heidenhain_syntax && is_q_parameter_name(written, q_number)) {
        // Parameters the control keeps: computed as 0, reported once per name.
        const bool preset = q_number && *q_number >= 100 && *q_number <= 199;
        report_name(preset ? kMacroQParameterPreset : kMacroQParameterUnset, written);
        context_.store.define_unknown(written);
        note_unknown(&e, 0.0, unknown_parameter(written));
        return 0.0;
    }
    report_name(kMacroUndeclaredVariable, written);
    return kNull;
}

}  // namespace

bool is_machine_input(std::string_view written) {
    return is_one_of(written, {"A_IN", "A_INA", "A_DBB", "A_DBW", "A_DBD", "A_DBR"});
}

bool is_machine_output(std::string_view written) { return is_one_of(written, {"A_OUT", "A_OUTA"}); }

bool is_tool_data(std::string_view written) {
    return written.size() > 3 && ascii_iequals(written.substr(0, 3), "TC_");
}

bool is_frame_data(std::string_view written) {
    const std::string key = input_key(written);
    const std::string_view name = std::string_view(key).substr(0, key.find('['));
    if (!name.starts_with("P_")) return false;
    return name.find("FRAME") != std::string_view::npos || name == "P_UIFR" || name == "P_UBFR" ||
           name == "P_CHBFR" || name == "P_NCBFR";
}

bool is_setting_data(std::string_view written) {
    if (written.size() <= 3) return false;
    const std::string_view prefix = written.substr(0, 3);
    return ascii_iequals(prefix, "SC_") || ascii_iequals(prefix, "SN_") || ascii_iequals(prefix, "SA_");
}

std::string input_key(std::string_view written) {
    std::string key;
    key.reserve(written.size());
    for (const char c : written) {
        if (c != ' ' && c != '\t') key += ascii_upper(c);
    }
    return key;
}

MacroValue eval_expr(std::span<const Expr> pool, std::uint32_t node, EvalContext& context) {
    Evaluator evaluator(pool, context);
    const double value = evaluator.eval(node, 0);
    context.evaluated_nodes += evaluator.visited();
    return to_value(value);
}

std::vector<MacroValue> eval_arguments(std::span<const Expr> pool, std::span<const std::uint32_t> argument_nodes,
                                       EvalContext& context) {
    std::vector<MacroValue> values;
    values.reserve(argument_nodes.size());
    for (const std::uint32_t node : argument_nodes) {
        if (context.alarm || node >= pool.size() || pool[node].kind == ExprKind::Empty) {
            values.push_back(MacroValue::null());
        } else {
            values.push_back(eval_expr(pool, node, context));
        }
    }
    return values;
}

}  // namespace tarn
