// The parser listing: a BLOCK line per block and one line per item.

#include "tarn/cli/dump.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/core/numbers.hpp"
#include "tarn/parse/parser.hpp"

namespace tarn::cli {

namespace {

constexpr std::string_view kItemIndent = "        ";

// Program text shown unquoted (names, labels, print arguments as written).
void append_span(std::string& out, TextSpan span, std::string_view text) {
    out.append(display_text(span_text(span.start, span.end, text)));
}

// An expression as `dump_expr` renders it. Names and texts in it are program
// bytes, so invalid UTF-8 shows as U+FFFD and the listing stays UTF-8.
void append_expr(std::string& out, const Block& block, std::uint32_t id, std::string_view text) {
    out.append(display_text(dump_expr(block, id, text)));
}

struct StatementWriter {
    const Block& block;
    std::string_view text;
    std::string& out;

    void expr(std::uint32_t id) { append_expr(out, block, id, text); }

    void jump_target(const JumpTarget& target) {
        if (target.kind == JumpTarget::Kind::Number) {
            out.push_back('N');
            expr(target.number);
        } else {
            append_span(out, target.label, text);
        }
    }

    void operator()(const Statement::Assign& s) {
        expr(s.target);
        out.append(" = ");
        expr(s.value);
    }
    void operator()(const Statement::If& s) {
        out.append("IF ");
        expr(s.condition);
        if (s.action.kind == IfAction::Kind::Goto) {
            out.append(" GOTO ");
            expr(s.action.target);
        } else {
            out.append(" THEN ");
            expr(s.action.variable);
            out.append(" = ");
            expr(s.action.value);
        }
    }
    void operator()(const Statement::While& s) {
        out.append("WHILE ");
        expr(s.condition);
        out.append(" DO");
        out.append(format_uint(s.id));
    }
    void operator()(const Statement::End& s) {
        out.append("END");
        out.append(format_uint(s.id));
    }
    void operator()(const Statement::Goto& s) {
        out.append("GOTO ");
        expr(s.target);
    }
    void operator()(const Statement::Popen&) { out.append("POPEN"); }
    void operator()(const Statement::Pclos&) { out.append("PCLOS"); }
    void operator()(const Statement::Print& s) {
        out.append(s.binary ? "BPRNT" : "DPRNT");
        append_span(out, s.args, text);
    }
    void operator()(const Statement::Jump& s) {
        if (s.condition) {
            out.append("IF ");
            expr(s.condition.value);
            out.push_back(' ');
        }
        static constexpr std::string_view kKinds[] = {"GOTOF", "GOTOB", "GOTO", "GOTOC"};
        const auto kind = static_cast<std::size_t>(s.kind);
        out.append(kind < 4 ? kKinds[kind] : "GOTO");
        out.push_back(' ');
        jump_target(s.target);
    }
    void operator()(const Statement::IfBlock& s) {
        out.append("IF ");
        expr(s.condition);
    }
    void operator()(const Statement::Else&) { out.append("ELSE"); }
    void operator()(const Statement::EndIf&) { out.append("ENDIF"); }
    void operator()(const Statement::WhileBlock& s) {
        out.append("WHILE ");
        expr(s.condition);
    }
    void operator()(const Statement::EndWhile&) { out.append("ENDWHILE"); }
    void operator()(const Statement::For& s) {
        out.append("FOR ");
        append_span(out, s.variable, text);
        out.append(" = ");
        expr(s.start);
        out.append(" TO ");
        expr(s.end);
    }
    void operator()(const Statement::EndFor&) { out.append("ENDFOR"); }
    void operator()(const Statement::Loop&) { out.append("LOOP"); }
    void operator()(const Statement::EndLoop&) { out.append("ENDLOOP"); }
    void operator()(const Statement::Repeat&) { out.append("REPEAT"); }
    void operator()(const Statement::Until& s) {
        out.append("UNTIL ");
        expr(s.condition);
    }
    void operator()(const Statement::CallLabel& s) {
        out.append("CALL LBL ");
        append_span(out, s.label, text);
        if (s.repeat) {
            out.append(" REP ");
            expr(s.repeat.value);
        }
    }
};

void append_word(std::string& out, const Block& block, const Word& word, std::string_view text) {
    out.append("WORD     ");
    out.append(word_address(word.letter, word.start, text));
    if (word.index) {
        out.push_back('[');
        append_shortest(out, *word.index);
        out.push_back(']');
    }
    out.push_back(' ');
    if (word.negative) out.push_back('-');
    if (const NumberLiteral* number = word.number()) {
        const std::optional<double> value = number_value(*number, text);
        if (!value) {
            out.append("<unparsable>");
        } else {
            append_shortest(out, *value);
            if (!number->has_point) out.push_back('~');
        }
    } else if (const ExprRef* ref = word.expr()) {
        append_expr(out, block, ref->index, text);
    }
}

void append_named_call(std::string& out, const Block& block, const NamedCall& call, std::string_view text) {
    out.append("NAMED    ");
    append_span(out, call.name, text);
    out.push_back('(');
    const std::size_t end = std::min<std::size_t>(call.args.end, block.call_args.size());
    for (std::size_t i = call.args.start; i < end; ++i) {
        if (i > call.args.start) out.push_back(',');
        append_expr(out, block, block.call_args[i], text);
    }
    out.push_back(')');
}

}  // namespace

void append_parse_block(std::string& out, const Block& block, std::string_view text) {
    append_line_field(out, block.pos.line);
    out.append(" BLOCK");
    if (block.block_skip) out.append(" /skip");
    if (block.n) {
        out.append(" N=");
        append_shortest(out, *block.n);
    }
    if (block.o) {
        out.append(" O=");
        append_shortest(out, *block.o);
    }
    out.push_back('\n');
    for (const BlockItem& item : block.items) {
        out.append(kItemIndent);
        if (const Word* word = item.word()) {
            append_word(out, block, *word, text);
        } else if (const BlockItem::Comment* comment = item.comment()) {
            out.append("COMMENT  ");
            append_quoted_span(out, comment->start, comment->end, text);
        } else if (const NamedCall* call = item.named_call()) {
            append_named_call(out, block, *call, text);
        } else if (const Statement* statement = item.statement()) {
            out.append("STMT     ");
            std::visit(StatementWriter{block, text, out}, statement->value);
        }
        out.push_back('\n');
    }
}

std::uint8_t write_parse_listing(std::string_view text, const SyntaxOptions& syntax, ListingBuffer& out) {
    Parser parser(text, syntax, Lang::ZhHant);
    while (const Block* block = parser.next_block()) {
        append_parse_block(out.text(), *block, text);
        out.line_done();
    }
    const DiagnosticList diagnostics = parser.finish();
    append_diagnostics_section(out, diagnostics);
    return diagnostics.worst;
}

std::string parse_listing(std::string_view text, const SyntaxOptions& syntax) {
    ListingBuffer out;
    write_parse_listing(text, syntax, out);
    return std::move(out.text());
}

}  // namespace tarn::cli
