#include "tarn/core/numbers.hpp"
#include "tarn/parse/block.hpp"

namespace tarn {

namespace {

// The parser keeps every expression within 256 levels; a pool built some
// other way (by hand, or corrupted) must still not run the stack out.
constexpr unsigned kMaxDumpDepth = 1024;

struct Dumper {
    const Block& block;
    std::string_view text;
    std::string out;

    void span(std::uint32_t start, std::uint32_t end) {
        if (start > end || end > text.size()) {
            out += "<out-of-range>";
            return;
        }
        out.append(text.substr(start, end - start));
    }

    void node(std::uint32_t id, unsigned depth) {
        if (id >= block.exprs.size()) {
            out += "<bad-expr-id>";
            return;
        }
        if (depth > kMaxDumpDepth) {
            out += "<error>";
            return;
        }
        const Expr& e = block.exprs[id];
        switch (e.kind) {
            case ExprKind::Number:
            case ExprKind::NumberWithPoint: {
                const std::optional<double> value = number_value(e.number, text);
                if (!value) {
                    out += "<unparsable>";
                    return;
                }
                append_shortest(out, *value);
                if (!e.number.has_point) out += '~';
                return;
            }
            case ExprKind::Constant: append_shortest(out, e.constant); return;
            case ExprKind::Variable:
                out += '#';
                node(e.unary.operand, depth + 1);
                return;
            case ExprKind::Neg:
                out += "(-";
                node(e.unary.operand, depth + 1);
                out += ')';
                return;
            case ExprKind::Not:
                out += "(NOT ";
                node(e.unary.operand, depth + 1);
                out += ')';
                return;
            case ExprKind::Defined:
                out += "(DEFINED ";
                node(e.unary.operand, depth + 1);
                out += ')';
                return;
            case ExprKind::Binary:
                out += '(';
                node(e.binary.left, depth + 1);
                out += ' ';
                out += binary_op_text(e.binary.op);
                out += ' ';
                node(e.binary.right, depth + 1);
                out += ')';
                return;
            case ExprKind::Call:
                out += keyword_name(e.call.function);
                out += '[';
                node(e.call.first, depth + 1);
                if (e.call.second) {
                    out += ',';
                    node(e.call.second.value, depth + 1);
                }
                out += ']';
                return;
            case ExprKind::Prm:
                out += "PRM[";
                node(e.prm.number, depth + 1);
                if (e.prm.form == PrmForm::Bit && e.prm.second) {
                    out += ",bit ";
                    node(e.prm.second.value, depth + 1);
                    out += ']';
                } else if (e.prm.form == PrmForm::Axis && e.prm.second) {
                    out += "]/axis[";
                    node(e.prm.second.value, depth + 1);
                    out += ']';
                } else {
                    out += ']';
                    if (e.prm.form != PrmForm::Plain) out += "<missing-index>";
                }
                return;
            case ExprKind::Name:
                if (e.name.dollar) out += '$';
                span(e.name.start, e.name.end);
                return;
            case ExprKind::Text: span(e.text.start, e.text.end); return;
            case ExprKind::Empty: return;
            case ExprKind::Error: out += "<error>"; return;
        }
        out += "<error>";
    }
};

}  // namespace

std::string dump_expr(const Block& block, std::uint32_t id, std::string_view text) {
    Dumper d{block, text, {}};
    d.node(id, 0);
    return std::move(d.out);
}

}  // namespace tarn
