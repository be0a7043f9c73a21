#pragma once
// Renders parsed blocks as one line each, so test tables can state whole
// blocks as short strings:
//   "N10 | G1~ | X-5~ | #1~=(2~ + 3~) | CYCLE800(1~,TABLE,,57~) | (comment)"
// Block header: "N<n>", "O<o>", "L:<label>", "/" for a block skip, then the
// items separated by " | ".

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/parse/parser.hpp"

namespace tarn::test {

inline std::string render_number(const NumberLiteral& number, std::string_view text) {
    const std::optional<double> v = number_value(number, text);
    if (!v) return "<unparsable>";
    return format_shortest(*v) + (number.has_point ? "" : "~");
}

inline std::string render_statement(const Block& b, const Statement& s, std::string_view text) {
    const auto e = [&](std::uint32_t id) { return dump_expr(b, id, text); };
    switch (s.kind()) {
        case StatementKind::Assign: {
            const auto* a = s.get<Statement::Assign>();
            return e(a->target) + "=" + e(a->value);
        }
        case StatementKind::If: {
            const auto* i = s.get<Statement::If>();
            if (i->action.kind == IfAction::Kind::Goto) return "IF " + e(i->condition) + " GOTO " + e(i->action.target);
            return "IF " + e(i->condition) + " THEN " + e(i->action.variable) + "=" + e(i->action.value);
        }
        case StatementKind::While: {
            const auto* w = s.get<Statement::While>();
            return "WHILE " + e(w->condition) + " DO" + format_uint(w->id);
        }
        case StatementKind::End: return "END" + format_uint(s.get<Statement::End>()->id);
        case StatementKind::Goto: return "GOTO " + e(s.get<Statement::Goto>()->target);
        case StatementKind::Popen: return "POPEN";
        case StatementKind::Pclos: return "PCLOS";
        case StatementKind::Print: {
            const auto* p = s.get<Statement::Print>();
            return std::string(p->binary ? "BPRNT" : "DPRNT") + std::string(p->args.view(text));
        }
        case StatementKind::Jump: {
            const auto* j = s.get<Statement::Jump>();
            static constexpr const char* kKinds[] = {"GOTOF", "GOTOB", "GOTO", "GOTOC"};
            std::string out = kKinds[static_cast<int>(j->kind)];
            if (j->condition) out = "IF " + e(j->condition.value) + " " + out;
            if (j->target.kind == JumpTarget::Kind::Label) return out + " label " + std::string(j->target.label.view(text));
            return out + " N" + e(j->target.number);
        }
        case StatementKind::IfBlock: return "IF " + e(s.get<Statement::IfBlock>()->condition);
        case StatementKind::Else: return "ELSE";
        case StatementKind::EndIf: return "ENDIF";
        case StatementKind::WhileBlock: return "WHILE " + e(s.get<Statement::WhileBlock>()->condition);
        case StatementKind::EndWhile: return "ENDWHILE";
        case StatementKind::For: {
            const auto* f = s.get<Statement::For>();
            return "FOR " + std::string(f->variable.view(text)) + "=" + e(f->start) + " TO " + e(f->end);
        }
        case StatementKind::EndFor: return "ENDFOR";
        case StatementKind::Loop: return "LOOP";
        case StatementKind::EndLoop: return "ENDLOOP";
        case StatementKind::Repeat: return "REPEAT";
        case StatementKind::Until: return "UNTIL " + e(s.get<Statement::Until>()->condition);
        case StatementKind::CallLabel: {
            const auto* c = s.get<Statement::CallLabel>();
            std::string out = "CALL LBL " + std::string(c->label.view(text));
            if (c->repeat) out += " REP " + e(c->repeat.value);
            return out;
        }
    }
    return "?";
}

inline std::string render_item(const Block& b, const BlockItem& item, std::string_view text) {
    if (const Word* w = item.word()) {
        std::string out = word_address(w->letter, w->start, text);
        if (w->index) out += "[" + format_shortest(*w->index) + "]=";
        if (w->mode == WordMode::Absolute) out += "AC:";
        if (w->mode == WordMode::Incremental) out += "IC:";
        if (w->negative) out += "-";
        if (const NumberLiteral* n = w->number()) return out + render_number(*n, text);
        return out + dump_expr(b, w->expr()->index, text);
    }
    if (const Statement* s = item.statement()) return render_statement(b, *s, text);
    if (const BlockItem::Comment* c = item.comment()) return "(" + std::string(TextSpan{c->start, c->end}.view(text)) + ")";
    const NamedCall* call = item.named_call();
    std::string out(call->name.view(text));
    if (call->args.empty()) return out;
    out += "(";
    for (std::uint32_t i = call->args.start; i < call->args.end; ++i) {
        if (i != call->args.start) out += ",";
        out += dump_expr(b, b.call_args[i], text);
    }
    return out + ")";
}

inline std::string render_block(const Block& b, std::string_view text) {
    std::vector<std::string> parts;
    if (b.n) parts.push_back("N" + format_shortest(*b.n));
    if (b.o) parts.push_back("O" + format_shortest(*b.o));
    if (b.label) parts.push_back("L:" + std::string(b.label->view(text)));
    if (b.block_skip) parts.push_back("/");
    for (const BlockItem& item : b.items) parts.push_back(render_item(b, item, text));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += " | ";
        out += parts[i];
    }
    return out;
}

struct ParseResult {
    std::vector<std::string> blocks;
    std::vector<Block> copies;
    DiagnosticList diagnostics;

    // The codes of the findings, in order, separated by blanks.
    std::string codes() const {
        std::string out;
        for (const Diagnostic& d : diagnostics.records) {
            if (!out.empty()) out += ' ';
            out += d.code;
        }
        return out;
    }
    std::string joined() const {
        std::string out;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (i) out += " // ";
            out += blocks[i];
        }
        return out;
    }
};

inline ParseResult parse_all(std::string_view text, const SyntaxOptions& options, Lang lang = Lang::En) {
    ParseResult r;
    Parser parser(text, options, lang);
    while (const Block* b = parser.next_block()) {
        r.blocks.push_back(render_block(*b, text));
        r.copies.push_back(*b);
    }
    r.diagnostics = parser.finish();
    return r;
}

struct ParseCase {
    const char* text;
    const char* blocks;  // rendered blocks joined by " // "
    const char* codes;   // finding codes in order
};

// Parses each case's text on its own and checks its blocks and findings.
inline void run_cases(const SyntaxOptions& options, std::initializer_list<ParseCase> cases) {
    for (const ParseCase& c : cases) {
        const ParseResult r = parse_all(c.text, options);
        EXPECT_EQ(r.joined(), c.blocks) << "text: " << c.text;
        EXPECT_EQ(r.codes(), c.codes) << "text: " << c.text;
    }
}

}  // namespace tarn::test
