#include "tarn/cli/commands.hpp"
#include "tarn/cli/estimate.hpp"

#include "tarn/cli/batch.hpp"
#include "tarn/cli/calibration.hpp"
#include "tarn/cli/fit_commands.hpp"
#include "tarn/cli/format.hpp"
#include "tarn/cli/options.hpp"
#include "tarn/cli/watch.hpp"

namespace tarn::cli {

namespace {

ExitStatus run_lex(Args args, Streams io) { return dump_stage(args, DumpStage::Lex, io); }
ExitStatus run_parse(Args args, Streams io) { return dump_stage(args, DumpStage::Parse, io); }
ExitStatus run_expand(Args args, Streams io) { return dump_stage(args, DumpStage::Expand, io); }

struct CommandRow {
    std::string_view word;
    Command command;
};

// One row per command word. Commands not yet offered are answered like any
// unknown word.
constexpr CommandRow kCommands[] = {
    {"estimate", estimate_command},
    {"lex", run_lex},
    {"parse", run_parse},
    {"expand", run_expand},
    {"machines", list_machines},
    {"machine", check_machine},
    {"codes", list_codes},
    {"probe", run_probe},
    {"calibrate", run_calibrate},
    {"batch", run_batch},
    {"watch", run_watch},
    {"fit-rapid", cmd_fit_rapid},
    {"fit-cut", cmd_fit_cut},
    {"fit-arc", cmd_fit_arc},
    {"--version", print_version},
    {"-V", print_version},
};

}  // namespace

Command find_command(std::string_view word) {
    for (const CommandRow& row : kCommands) {
        if (row.word == word) return row.command;
    }
    return nullptr;
}

ExitStatus run(Args args, Streams io) {
    if (args.empty()) return usage_error(io);
    const Command command = find_command(args[0]);
    if (command == nullptr) return usage_error(io);
    // "--name=value" reads as "--name value" for every command.
    const OptionWords read = read_option_words(args);
    // Unknown options change nothing, but a slip is said before anything runs.
    for (const std::string& line : unknown_option_lines(read.words)) print_err(io, line + "\n");
    // An option given without its value would run as if it were not given:
    // nothing runs.
    if (read.missing_value) {
        print_err(io, fill("{} 後面少了值 —— 要寫成 {} <值>\n", {*read.missing_value, *read.missing_value}));
        return kStatusUsage;
    }
    return command(read.words, io);
}

}  // namespace tarn::cli
