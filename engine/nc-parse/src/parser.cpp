// The block loop, the token look-ahead, address words and the item dispatch.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "tarn/core/numbers.hpp"
#include "tarn/core/text.hpp"
#include "parser_core.hpp"

namespace tarn {

namespace {

// A plain G number within 1e-9 of `target`.
bool near(double value, double target) { return std::fabs(value - target) <= 1e-9; }

}  // namespace

ParserCore::ParserCore(std::string_view text, const SyntaxOptions& options, Lang lang)
    : lexer_(text, options, lang),
      diagnostics_(lang),
      text_(lexer_.text()),
      identifiers_(options.identifiers),
      heidenhain_(options.heidenhain_syntax),
      plain_words_(!options.identifiers && !options.heidenhain_syntax) {}

Parser::Parser(std::string_view text, const SyntaxOptions& options, Lang lang)
    : core_(std::make_unique<ParserCore>(text, options, lang)) {}
Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;

const Block* Parser::next_block() { return core_->next_block(); }

DiagnosticList Parser::finish() { return core_->finish(); }

// ---------------------------------------------------------------------------
// Tokens

// Slot 1 is filled only while slot 0 is, so an empty slot 0 means both are.
const Token* ParserCore::fill_peek() {
    lexer_.next_token(peek_[0]);
    return peek_[0] ? &*peek_[0] : nullptr;
}

const Token* ParserCore::peek_second() {
    if (!peek()) return nullptr;
    if (!peek_[1]) lexer_.next_token(peek_[1]);
    return peek_[1] ? &*peek_[1] : nullptr;
}

void ParserCore::advance() {
    if (!peek()) return;
    last_end_ = peek_[0]->end;
    ++taken_;
    if (peek_[1]) {
        peek_[0] = *peek_[1];
        peek_[1].reset();
    } else {
        peek_[0].reset();
    }
}

bool ParserCore::token_eq(const Token& a, const Token& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case TokenKind::Address: return a.payload.letter == b.payload.letter;
        case TokenKind::Keyword: return a.payload.keyword == b.payload.keyword;
        case TokenKind::Number:
        {
            const NumberLiteral& x = a.payload.number;
            const NumberLiteral& y = b.payload.number;
            return x.int_start == y.int_start && x.int_end == y.int_end && x.frac_start == y.frac_start &&
                   x.frac_end == y.frac_end && x.has_point == y.has_point;
        }
        case TokenKind::Comment:
        case TokenKind::String:
        case TokenKind::Ident:
            return a.payload.text_start == b.payload.text_start && a.payload.text_end == b.payload.text_end;
        default: return true;
    }
}

bool ParserCore::at_keyword(Keyword keyword) {
    const Token* t = peek();
    return t && t->kind == TokenKind::Keyword && t->payload.keyword == keyword;
}

bool ParserCore::at_address(char letter) {
    const Token* t = peek();
    return t && t->kind == TokenKind::Address && t->payload.letter == letter;
}

bool ParserCore::ident_is(const Token& token, std::string_view upper) const {
    return token.kind == TokenKind::Ident && ascii_iequals(token.source(text_), upper);
}

bool ParserCore::word_is(std::string_view upper) {
    const Token* t = peek();
    if (!t) return false;
    if (t->kind != TokenKind::Ident && t->kind != TokenKind::Address) return false;
    return ascii_iequals(t->source(text_), upper);
}

SourcePos ParserCore::current_pos() {
    const Token* t = peek();
    return t ? t->pos() : SourcePos{};
}

void ParserCore::report(ParseMessage which, SourcePos pos, std::initializer_list<MessageArg> args) {
    diagnostics_.report(parse_message(which), pos, args);
}

// ---------------------------------------------------------------------------
// Building the block

std::uint32_t ParserCore::push_call_arg(std::uint32_t expr) {
    const std::uint32_t index = saturate_u32(block_.call_args.size());
    block_.call_args.push_back(expr);
    return index;
}

namespace {

// Copies a number field by field.
inline void copy_number(NumberLiteral& to, const NumberLiteral& from) {
    to.int_start = from.int_start;
    to.int_end = from.int_end;
    to.frac_start = from.frac_start;
    to.frac_end = from.frac_end;
    to.digits = from.digits;
    to.has_point = from.has_point;
    to.has_value = from.has_value;
    to.value = from.value;
}

}  // namespace

std::uint32_t ParserCore::push_word(const Word& word) {
    const auto letter = static_cast<unsigned char>(word.letter);
    word_letters_[letter >> 6] |= std::uint64_t{1} << (letter & 63);
    if (heidenhain_ && word.letter == 'G') {
        if (const NumberLiteral* number = word.number()) {
            if (const std::optional<double> v = number->optional_value()) {
                const double value = word.negative ? -*v : *v;
                if (near(value, 28.0)) g28_ = true;
                if (near(value, 98.0)) g98_ = true;
                if (value >= 200.0) g200_ = true;
                if (value >= 24.0 && value <= 25.0) block_.corner_code = true;
            } else {
                block_.corner_code = true;
            }
        } else {
            // A code the parser made itself is a constant; any other is
            // computed, and may be a rounding.
            const ExprRef* ref = word.expr();
            const bool constant = ref != nullptr && ref->index < block_.exprs.size() &&
                                  block_.exprs[ref->index].kind == ExprKind::Constant;
            const double value = constant ? block_.exprs[ref->index].constant : 0.0;
            if (!constant || (value >= 24.0 && value <= 25.0)) block_.corner_code = true;
        }
    }
    const std::uint32_t index = saturate_u32(block_.items.size());
    // Copied field by field into its slot (a new item holds a Word).
    Word& slot = *block_.items.emplace_back().word();
    if (word.index) slot.index = *word.index;
    if (const NumberLiteral* number = word.number()) {
        copy_number(slot.value.emplace<NumberLiteral>(), *number);
    } else {
        slot.value = word.value;
    }
    slot.start = word.start;
    // The start and the end as two stores: the fence keeps the compiler
    // from joining them into one.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.end = word.end;
    slot.negative = word.negative;
    slot.mode = word.mode;
    slot.letter = word.letter;
    return index;
}

std::uint32_t ParserCore::push_statement(Statement::Value statement) {
    const std::uint32_t index = saturate_u32(block_.items.size());
    block_.items.push_back(BlockItem{Statement{statement}});
    return index;
}

std::uint32_t ParserCore::push_named_call(TextSpan name, NamedCall::Range args) {
    const std::string_view text = name.view(text_);
    if (ascii_iequals(text, "DEF")) def_seen_ = true;
    if (ascii_iequals(text, "PCALL")) pcall_seen_ = true;
    last_call_name_ = name;
    const std::uint32_t index = saturate_u32(block_.items.size());
    block_.items.push_back(BlockItem{NamedCall{name, args}});
    return index;
}

std::uint32_t ParserCore::push_bare_call(TextSpan name) {
    const std::uint32_t at = saturate_u32(block_.call_args.size());
    return push_named_call(name, NamedCall::Range{at, at});
}

std::uint32_t ParserCore::push_comment(std::uint32_t start, std::uint32_t end) {
    const std::uint32_t index = saturate_u32(block_.items.size());
    block_.items.push_back(BlockItem{BlockItem::Comment{start, end}});
    return index;
}

// ---------------------------------------------------------------------------
// Plain address words

// A second word of one address in the block is reported (G and M words may
// repeat).
inline void ParserCore::note_repeated_address(char letter, std::uint32_t start, std::uint32_t end) {
    const auto byte = static_cast<unsigned char>(letter);
    if (letter == 'G' || letter == 'M' || (word_letters_[byte >> 6] >> (byte & 63) & 1) == 0) return;
    // Different names share the codes of addresses not timed.
    if (letter == address_code(NamedAddress::NoTime) || letter == address_code(NamedAddress::NotModelled)) return;
    report(ParseMessage::DuplicateAddress, SourcePos{start, end, block_.pos.line, 0},
           {{"addr", word_address(letter, start, text_)}});
}

PlainWordStep ParserCore::take_plain_word(bool first) {
    PlainWord word;
    const PlainWordStep step = lexer_.next_plain_word(word);
    if (step == PlainWordStep::None) return step;
    const std::uint32_t letter_end = word.letter_start + 1;
    if (first) block_.pos = SourcePos{word.letter_start, letter_end, word.line, 0};
    ++taken_;
    last_end_ = letter_end;
    if (step == PlainWordStep::Eob) return step;
    if (step == PlainWordStep::Letter) {
        parse_word(word.letter, word.letter_start, letter_end, WordMode::Programmed);
        return step;
    }
    if (word.sign != 0) ++taken_;
    ++taken_;
    last_end_ = word.number.span().end;
    if (word.may_assign) {
        // Perhaps R1=5 or an indexed word: the general rest of the word.
        Word general;
        general.letter = word.letter;
        general.start = word.letter_start;
        general.mode = WordMode::Programmed;
        general.negative = word.sign == '-';
        Token number;
        number.kind = TokenKind::Number;
        number.payload.number = word.number;
        number.start = word.number.int_start;
        number.end = last_end_;
        number.line = word.number_line;
        finish_word(general, letter_end, &number, word.sign != 0);
        return step;
    }
    push_plain_word(word);
    return step;
}

// finish_word for a word that take_plain_word read whole: a plain number and
// no '=' after it.
void ParserCore::push_plain_word(const PlainWord& word) {
    const bool negative = word.sign == '-';
    const char letter = word.letter;
    const std::uint32_t end = last_end_;
    if (!negative && (letter == 'N' || letter == 'O')) {
        (letter == 'N' ? block_.n : block_.o) = word.number.optional_value();
        return;
    }
    note_repeated_address(letter, word.letter_start, end);
    const auto byte = static_cast<unsigned char>(letter);
    word_letters_[byte >> 6] |= std::uint64_t{1} << (byte & 63);
    Word& slot = *block_.items.emplace_back().word();
    slot.value.emplace<NumberLiteral>(word.number);
    slot.start = word.letter_start;
    slot.end = end;
    slot.negative = negative;
    slot.mode = WordMode::Programmed;
    slot.letter = letter;
}

// ---------------------------------------------------------------------------
// The block loop

void ParserCore::clear_block() {
    block_.n.reset();
    block_.o.reset();
    block_.items.clear();
    block_.exprs.clear();
    block_.call_args.clear();
    block_.label.reset();
    block_.pos = SourcePos{};
    block_.block_skip = false;
    block_.corner_code = false;
    word_letters_ = {};
    last_call_name_.reset();
    def_seen_ = false;
    pcall_seen_ = false;
    g28_ = false;
    g98_ = false;
    g200_ = false;
    bare_axes_ = false;
    measures_.clear();
    nesting_ = 0;
}

const Block* ParserCore::next_block() {
    if (finished_) return nullptr;
    for (;;) {
        clear_block();
        bool started = false;
        // The usual block starts with an address word, taken in one step.
        const PlainWordStep step =
            plain_words_ && !peek_[0] ? take_plain_word(true) : PlainWordStep::None;
        bool ended = step == PlainWordStep::Eob;  // its line feed taken
        bool items = !ended && step != PlainWordStep::None;
        if (!ended && !items) {
            const Token* first = peek();
            if (!first) {
                finished_ = true;
                return nullptr;
            }
            // The token's start and end read as two loads: the fence keeps
            // the compiler from joining them into one.
            const std::uint32_t first_start = first->start;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            block_.pos = SourcePos{first_start, first->end, first->line, 0};

            if (heidenhain_) {
                // A hidden block carries its '/' before the block number or
                // right after it; the block's form follows.
                if (first->kind == TokenKind::BlockSkip) {
                    advance();
                    block_.block_skip = true;
                    first = peek();
                }
                bool numbered = false;
                if (first && first->kind == TokenKind::Number) {
                    block_.n = first->payload.number.optional_value();
                    advance();
                    numbered = true;
                } else if (first && first->kind == TokenKind::Address && first->payload.letter == 'N') {
                    const Token* second = peek_second();
                    if (second && second->kind == TokenKind::Number) {
                        const Token letter = *peek();
                        advance();
                        parse_word('N', letter.start, letter.end, WordMode::Programmed);
                        numbered = true;
                    }
                }
                if (numbered) {
                    started = true;
                    if (at(TokenKind::Slash)) {
                        advance();
                        block_.block_skip = true;
                    }
                }
                if (parse_heidenhain_block_form()) started = true;
            }
            items = !at(TokenKind::Eob);
        }

        if (items) {
            started = true;
            for (;;) {
                if (plain_words_ && !peek_[0]) {
                    const PlainWordStep taken = take_plain_word(false);
                    if (taken == PlainWordStep::Eob) {
                        ended = true;
                        break;
                    }
                    if (taken != PlainWordStep::None) {
                        if (block_.items.size() > kMaxBlockItems) {
                            if (refuse_rest_of_block()) finished_ = true;
                            break;
                        }
                        continue;
                    }
                }
                const Token* t = peek();
                if (!t) {
                    finished_ = true;
                    break;
                }
                if (t->kind == TokenKind::Eob) break;
                const std::uint64_t before = taken_;
                parse_statement();
                // Every item takes a token; should one ever not, step over
                // it so that no input can hold the loop.
                if (taken_ == before && !at(TokenKind::Eob)) advance();
                if (block_.items.size() > kMaxBlockItems) {
                    if (refuse_rest_of_block()) finished_ = true;
                    break;
                }
            }
        }
        if (!ended && at(TokenKind::Eob)) advance();

        if (heidenhain_ && !block_.items.empty()) finish_heidenhain_block();

        if (started && (!block_.items.empty() || block_.n || block_.o || block_.label)) return &block_;
        if (finished_) return nullptr;
    }
}

bool ParserCore::refuse_rest_of_block() {
    block_.items.erase(block_.items.begin() + kMaxBlockItems, block_.items.end());
    const std::string max = format_uint(kMaxBlockItems);
    report(ParseMessage::BlockTooLong, block_.pos, {{"max", max}});
    for (;;) {
        const Token* t = peek();
        if (!t) return true;
        if (t->kind == TokenKind::Eob) return false;
        advance();
        // With no token held ahead, the lexer steps over what cannot end the block.
        if (!peek_[0]) lexer_.skip_plain_run();
    }
}

void ParserCore::finish_heidenhain_block() {
    std::vector<BlockItem>& items = block_.items;
    if (g200_) {
        // A cycle definition carries its parameters as Q words; the cycle's
        // name words left as bare commands say nothing.
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const BlockItem& item) {
                                       const NamedCall* call = item.named_call();
                                       return call && call->args.empty();
                                   }),
                    items.end());
    }
    if (!block_.label && g98_) {
        for (auto it = items.begin(); it != items.end(); ++it) {
            const Word* word = it->word();
            if (!word || word->letter != 'L') continue;
            if (const NumberLiteral* number = word->number()) {
                block_.label = number->span();
                items.erase(it);
            } else if (const ExprRef* ref = word->expr()) {
                if (ref->index < block_.exprs.size() && block_.exprs[ref->index].kind == ExprKind::Text) {
                    block_.label = block_.exprs[ref->index].text;
                    items.erase(it);
                }
            }
            break;
        }
    }
}

DiagnosticList ParserCore::finish() {
    for (const OpenLoop& loop : open_loops_) {
        if (loop.closed) continue;
        const std::string id = format_uint(loop.id);
        report(ParseMessage::UnclosedDo, SourcePos{0, 0, loop.line, 0}, {{"id", id}});
    }
    DiagnosticList result = lexer_.take_diagnostics();
    result.append(std::move(diagnostics_));
    diagnostics_ = DiagnosticList(result.lang);

    finished_ = true;
    open_loops_ = {};
    for (auto& ids : loops_by_id_) ids = {};
    block_ = Block{};
    measures_ = {};
    peek_[0].reset();
    peek_[1].reset();
    return result;
}

// ---------------------------------------------------------------------------
// Address words

void ParserCore::parse_word(char letter, std::uint32_t letter_start, std::uint32_t letter_end, WordMode mode) {
    Word word;
    word.letter = letter;
    word.start = letter_start;
    word.mode = mode;

    bool signed_value = false;
    Token number;
    bool kept = false;
    char sign = 0;
    if (!peek_[0] && lexer_.next_number(number, sign)) {
        // The usual word: digits after the letter, perhaps with a sign, read
        // without the look-ahead.
        if (sign != 0) {
            signed_value = true;
            word.negative = sign == '-';
            ++taken_;
        }
        last_end_ = number.end;
        ++taken_;
        kept = true;
    } else {
        for (;;) {
            if (at(TokenKind::Plus)) {
                signed_value = true;
                advance();
            } else if (at(TokenKind::Minus)) {
                signed_value = true;
                word.negative = !word.negative;
                advance();
            } else {
                break;
            }
        }
        if (at(TokenKind::Number)) {
            number = *peek();
            advance();
            kept = true;
        }
    }
    finish_word(word, letter_end, kept ? &number : nullptr, signed_value);
}

// The coordinate mode a word's value names: =AC(...), =IC(...), and for a
// rotary axis =DC(...), =ACP(...), =ACN(...).
std::optional<WordMode> ParserCore::coordinate_mode(const Token& t) const {
    static constexpr std::pair<std::string_view, WordMode> kModes[] = {
        {"AC", WordMode::Absolute}, {"IC", WordMode::Incremental}, {"DC", WordMode::Shorter},
        {"ACP", WordMode::Positive}, {"ACN", WordMode::Negative},
    };
    for (const auto& [name, mode] : kModes) {
        if (ident_is(t, name)) return mode;
    }
    return std::nullopt;
}

void ParserCore::finish_word(Word& word, std::uint32_t letter_end, const Token* number_token, bool signed_value) {
    const char letter = word.letter;
    const std::uint32_t letter_start = word.start;
    const bool kept = number_token != nullptr;
    const Token none;
    const Token& number = kept ? *number_token : none;
    bool expression = false;
    if (at(TokenKind::Assign)) {
        // R1=5 under Siemens syntax assigns the R parameter R1 by name.
        if (siemens() && letter == 'R' && kept && !signed_value && number.start == letter_end &&
            !number.payload.number.has_point) {
            advance();
            const std::uint32_t target = push_expr(Expr::make_name(letter_start, number.end, false));
            const std::uint32_t value = parse_binary(0);
            push_statement(Statement::Assign{target, value});
            return;
        }
        advance();
        if (kept) word.index = number.payload.number.optional_value();
        // A2= to C7=: the tool orientation (angles and vectors), no rotary axis.
        if (siemens() && (letter == 'A' || letter == 'B' || letter == 'C') && word.index &&
            *word.index >= 2.0 && *word.index <= 7.0 && number.start == letter_end) {
            word.letter = address_code(NamedAddress::NotModelled);
        }
        const Token* t = peek();
        const Token* next = t && t->kind == TokenKind::Ident ? peek_second() : nullptr;
        if (next && next->kind == TokenKind::LParen) {
            t = peek();
            if (const std::optional<WordMode> mode = coordinate_mode(*t)) {
                word.mode = *mode;
                advance();
            }
        }
        expression = true;
    } else if (kept && number.payload.number.has_exponent()) {
        // A number with a power of ten (0.5EX2): its value, not its digits.
        word.value = ExprRef{push_number(number)};
    } else if (kept) {
        copy_number(word.value.emplace<NumberLiteral>(), number.payload.number);
    } else {
        expression = true;
    }

    if (expression) {
        const Token* t = peek();
        bool starts_value = false;
        if (t) {
            switch (t->kind) {
                case TokenKind::Number:
                case TokenKind::Hash:
                case TokenKind::LBracket:
                case TokenKind::Plus:
                case TokenKind::Minus:
                case TokenKind::Keyword:
                case TokenKind::LParen:
                case TokenKind::Dollar:
                case TokenKind::String:
                case TokenKind::Ident: starts_value = true; break;
                case TokenKind::Address:
                    if (heidenhain_ && !kept && t->payload.letter == 'Q') starts_value = true;
                    if (siemens() && t->payload.letter == 'R' && siemens_r_parameter()) starts_value = true;
                    break;
                default: break;
            }
        }
        if (starts_value) {
            word.value = ExprRef{parse_binary(0)};
        } else if (heidenhain_ && (g28_ || bare_axes_)) {
            // Mirror axes (G28, CYCL DEF 8.1) are written as bare letters.
            word.value = ExprRef{push_expr(Expr::make_constant(1.0))};
        } else {
            report(ParseMessage::AddressWithoutValue, current_pos(), {{"addr", word_address(letter, word.start, text_)}});
            word.value = ExprRef{push_error()};
        }
    }
    word.end = std::max(letter_end, last_end_);

    if (const NumberLiteral* number = word.number(); number && !word.negative && (letter == 'N' || letter == 'O')) {
        (letter == 'N' ? block_.n : block_.o) = number->optional_value();
        return;
    }

    note_repeated_address(word.letter, word.start, word.end);
    push_word(word);
}

// ---------------------------------------------------------------------------
// The item dispatch

void ParserCore::parse_statement() {
    const Token* t = peek();
    if (!t || t->kind == TokenKind::Eob) return;
    switch (t->kind) {
        case TokenKind::Address: {
            const Token letter = *t;
            advance();
            parse_word(letter.payload.letter, letter.start, letter.end, WordMode::Programmed);
            return;
        }
        case TokenKind::Hash: parse_assignment(); return;
        case TokenKind::Keyword:
            switch (t->payload.keyword) {
                case Keyword::If: parse_if(); return;
                case Keyword::Goto: parse_goto(); return;
                case Keyword::While: parse_while(); return;
                case Keyword::End: parse_end(); return;
                case Keyword::Popen:
                    advance();
                    push_statement(Statement::Popen{});
                    return;
                case Keyword::Pclos:
                    advance();
                    push_statement(Statement::Pclos{});
                    return;
                case Keyword::Dprnt:
                case Keyword::Bprnt: parse_print(); return;
                default: break;
            }
            break;
        case TokenKind::Ident:
            if (heidenhain_ && ident_is(*t, "MB")) {
                parse_retract_word(TextSpan{t->start, t->end});
                return;
            }
            parse_identifier();
            return;
        case TokenKind::Dollar:
            if (identifiers_ && parse_system_assignment()) return;
            break;
        case TokenKind::Comment: {
            const std::uint32_t start = t->payload.text_start;
            const std::uint32_t end = t->payload.text_end;
            advance();
            push_comment(start, end);
            return;
        }
        case TokenKind::BlockSkip:
            advance();
            block_.block_skip = true;
            return;
        case TokenKind::ProgDelim:
            if (heidenhain_) {
                parse_program_delimiter();
            } else if (siemens()) {
                // The file header "%_N_NAME_MPF" names the file it stands in:
                // the rest of the line is no command and calls nothing.
                skip_block();
            } else {
                advance();
            }
            return;
        case TokenKind::String:
            if (!identifiers_) break;
            {
                // A string standing alone names a subprogram to call, the
                // texts and values joined to it with "<<" too.
                const TextSpan body{t->payload.text_start, t->payload.text_end};
                const std::uint32_t start = t->start;
                advance();
                std::uint32_t node = push_expr(Expr::make_text(body.start, body.end));
                for (const Token* lt = peek(); siemens() && lt && lt->kind == TokenKind::Lt && is_concatenation(*lt);
                     lt = peek()) {
                    node = parse_concatenation(start);
                }
                const std::uint32_t arg = push_call_arg(node);
                push_named_call(body, NamedCall::Range{arg, saturate_u32(std::size_t{arg} + 1)});
            }
            return;
        case TokenKind::Comma:
            if (!identifiers_) {
                // ",R" and ",C": the rounding or chamfer at the end of the move.
                const Token* letter = heidenhain_ ? nullptr : peek_second();
                const auto value_follows = [this](const Token& l) {
                    const char c = l.end < text_.size() ? text_[l.end] : '\0';
                    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == '[' || c == '#';
                };
                if (letter && letter->kind == TokenKind::Address &&
                    (letter->payload.letter == 'R' || letter->payload.letter == 'C') && value_follows(*letter)) {
                    const Token l = *letter;
                    const std::uint32_t comma = t->start;
                    advance();
                    advance();
                    const NamedAddress address = l.payload.letter == 'R' ? NamedAddress::Rounding : NamedAddress::ChamferLeg;
                    parse_word(address_code(address), comma, l.end, WordMode::Programmed);
                    return;
                }
                break;
            }
            advance();
            return;
        case TokenKind::Slash:
            if (!identifiers_ && !heidenhain_) {
                // G43 H6 Z.25 /M8: the words after a '/' inside the block
                // are skipped only while block delete is on; they run here
                // as the rest of the block does, and the skip is said.
                advance();
                block_.block_skip = true;
                return;
            }
            if (!identifiers_ || !pcall_seen_) break;
            advance();
            return;
        case TokenKind::Unknown:
            advance();  // the lexer has reported it
            return;
        default: break;
    }
    report(ParseMessage::UnexpectedToken, t->pos());
    advance();
}

void ParserCore::skip_block() {
    for (;;) {
        const Token* t = peek();
        if (!t || t->kind == TokenKind::Eob) return;
        if (t->kind == TokenKind::Comment) push_comment(t->payload.text_start, t->payload.text_end);
        advance();
    }
}

// ---------------------------------------------------------------------------
// Open DO loops

std::size_t ParserCore::live_loops() const {
    std::size_t count = 0;
    for (const auto& ids : loops_by_id_) count += ids.size();
    return count;
}

void ParserCore::trim_open_loops() {
    while (!open_loops_.empty() && open_loops_.back().closed) open_loops_.pop_back();
}

void ParserCore::push_open_loop(std::uint8_t id, std::uint32_t line) {
    loops_by_id_[id].push_back(saturate_u32(open_loops_.size()));
    open_loops_.push_back(OpenLoop{id, line, false});
}

std::vector<std::pair<std::uint8_t, std::uint32_t>> ParserCore::open_loops() const {
    std::vector<std::pair<std::uint8_t, std::uint32_t>> out;
    for (const OpenLoop& loop : open_loops_) {
        if (!loop.closed) out.emplace_back(loop.id, loop.line);
    }
    return out;
}

}  // namespace tarn
