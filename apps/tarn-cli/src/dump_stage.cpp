// `tarn lex|parse|expand <file> [--dialect ...]`.

#include "tarn/cli/commands.hpp"
#include "tarn/cli/dump.hpp"
#include "tarn/cli/files.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/core/text.hpp"
#include "tarn/dialect/dialect.hpp"
#include "tarn/session/controller.hpp"

namespace tarn::cli {

std::string family_names_joined() {
    return joined(kFamilyNames, "、");
}

ExitStatus dump_stage(Args args, DumpStage stage, Streams io) {
    // The dialect first: a bad value is reported even when the file word is missing.
    // Without one, the file's text, else its extension, names it, as for an
    // estimate; Fanuc otherwise.
    ControllerFamily family = ControllerFamily::None;
    if (const std::optional<std::string> value = option_value(args, "--dialect")) {
        family = controller_family(*value);
        if (family == ControllerFamily::None) {
            std::string message = fill("不認得的方言「{}」—— 只能是 {}", {display_text(*value), family_names_joined()});
            message.push_back('\n');
            print_err(io, message);
            return kStatusUsage;
        }
    }
    // The file is the word right after the command word; an option there is a usage error.
    if (args.size() < 2 || (args[1].size() >= 2 && args[1].starts_with("--"))) return usage_error(io);
    const std::optional<std::string> read = read_or_report(args[1], io);
    if (!read) return kStatusFailure;
    // Listed in the lines an estimate reads it in: lone carriage returns end
    // lines there.
    std::string mended;
    const std::string_view text = cr_mended(*read, mended);
    family = file_family(family, args[1], text, ControllerFamily::None);

    const SyntaxOptions syntax = dump_syntax(dialect_options(family).dialect.id);
    ListingBuffer out(&io.out);
    std::uint8_t worst = kNoSeverity;
    switch (stage) {
        case DumpStage::Lex: worst = write_lex_listing(text, syntax, out); break;
        case DumpStage::Parse: worst = write_parse_listing(text, syntax, out); break;
        case DumpStage::Expand: worst = write_expand_listing(text, syntax, out); break;
    }
    out.flush();
    const bool failed = worst != kNoSeverity && worst >= static_cast<std::uint8_t>(Severity::Error);
    return failed ? kStatusFailure : kStatusOk;
}

}  // namespace tarn::cli
