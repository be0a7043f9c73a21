// The parser over any bytes: it ends, every span lies within the text, every
// pool reference of a block points below its node, and no expression is
// deeper or larger than the parser's caps.

#include <algorithm>
#include <vector>

#include "fuzz_target.hpp"
#include "tarn/parse/parser.hpp"

using namespace tarn;

namespace {

struct BlockCheck {
    const Block& block;
    std::size_t text_size;
    std::vector<std::uint32_t>& depth;

    void span(std::uint32_t start, std::uint32_t end) const { TARN_FUZZ_CHECK(fuzz::within(start, end, text_size)); }
    void expr(std::uint32_t id) const { TARN_FUZZ_CHECK(id < block.exprs.size()); }
    void expr(OptExprId id) const {
        if (id) expr(id.value);
    }

    void run() const {
        span(block.pos.start, block.pos.end);
        if (block.label) span(block.label->start, block.label->end);
        depth.assign(block.exprs.size(), 1);
        for (std::uint32_t id = 0; id < block.exprs.size(); ++id) {
            const Expr& e = block.exprs[id];
            for_each_operand(e, [&](std::uint32_t child) {
                TARN_FUZZ_CHECK(child < id);
                depth[id] = std::max(depth[id], depth[child] + 1);
            });
            TARN_FUZZ_CHECK(depth[id] <= Parser::kMaxExprDepth);
            switch (e.kind) {
                case ExprKind::Number:
                case ExprKind::NumberWithPoint: span(e.number.int_start, e.number.int_end); break;
                case ExprKind::Name: span(e.name.start, e.name.end); break;
                case ExprKind::Text: span(e.text.start, e.text.end); break;
                default: break;
            }
        }
        for (std::uint32_t arg : block.call_args) expr(arg);
        for (const BlockItem& item : block.items) {
            if (const Word* word = item.word()) {
                span(word->start, word->end);
                if (const ExprRef* ref = word->expr()) expr(ref->index);
            } else if (const BlockItem::Comment* comment = item.comment()) {
                span(comment->start, comment->end);
            } else if (const NamedCall* call = item.named_call()) {
                span(call->name.start, call->name.end);
                TARN_FUZZ_CHECK(call->args.start <= call->args.end);
                TARN_FUZZ_CHECK(call->args.end <= block.call_args.size());
            } else if (const Statement* statement = item.statement()) {
                check(*statement);
            }
        }
    }

    void check(const Statement& s) const {
        if (const auto* a = s.get<Statement::Assign>()) {
            expr(a->target);
            expr(a->value);
        } else if (const auto* i = s.get<Statement::If>()) {
            expr(i->condition);
            if (i->action.kind == IfAction::Kind::Goto) {
                expr(i->action.target);
            } else {
                expr(i->action.variable);
                expr(i->action.value);
            }
        } else if (const auto* w = s.get<Statement::While>()) {
            expr(w->condition);
            TARN_FUZZ_CHECK(w->id <= 3);
        } else if (const auto* e = s.get<Statement::End>()) {
            TARN_FUZZ_CHECK(e->id <= 3);
        } else if (const auto* g = s.get<Statement::Goto>()) {
            expr(g->target);
        } else if (const auto* p = s.get<Statement::Print>()) {
            span(p->args.start, p->args.end);
        } else if (const auto* j = s.get<Statement::Jump>()) {
            expr(j->condition);
            if (j->target.kind == JumpTarget::Kind::Label) {
                span(j->target.label.start, j->target.label.end);
            } else {
                expr(j->target.number);
            }
        } else if (const auto* f = s.get<Statement::For>()) {
            span(f->variable.start, f->variable.end);
            expr(f->start);
            expr(f->end);
        } else if (const auto* c = s.get<Statement::IfBlock>()) {
            expr(c->condition);
        } else if (const auto* c2 = s.get<Statement::WhileBlock>()) {
            expr(c2->condition);
        } else if (const auto* u = s.get<Statement::Until>()) {
            expr(u->condition);
        } else if (const auto* l = s.get<Statement::CallLabel>()) {
            span(l->label.start, l->label.end);
            expr(l->repeat);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ProgramInput input = fuzz::program_input(data, size);
    Parser parser(input.text, input.syntax, Lang::En);
    std::vector<std::uint32_t> depth;
    std::size_t blocks = 0;
    while (const Block* block = parser.next_block()) {
        TARN_FUZZ_CHECK(++blocks <= input.text.size());
        BlockCheck{*block, input.text.size(), depth}.run();
        // Every word's expression renders.
        for (const BlockItem& item : block->items) {
            if (const Word* word = item.word()) {
                if (const ExprRef* ref = word->expr()) (void)dump_expr(*block, ref->index, input.text);
            }
        }
    }
    const DiagnosticList findings = parser.finish();
    TARN_FUZZ_CHECK(parser.next_block() == nullptr);
    fuzz::check_findings(findings, input.text.size());
    return 0;
}
