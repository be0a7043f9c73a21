#include "tarn/cli/options.hpp"

namespace tarn::cli {

namespace {

constexpr std::string_view kValueOptions[] = {
    "--in",     "--cam",     "--job",      "--csv",      "--ext",      "--out",
    "--html",   "--xlsx",    "--date",     "--note",     "--hide",     "--lang",
    "--probe",  "--times",   "--author",   "--travel",   "--machine",  "--company",
    "--dialect", "--customer", "--html-dir", "--interval", "--controller",
};

}  // namespace

std::optional<std::string> option_value(Args args, std::string_view name) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != name) continue;
        if (i + 1 < args.size()) return args[i + 1];
        return std::nullopt;
    }
    return std::nullopt;
}

bool option_takes_value(std::string_view word) {
    for (std::string_view name : kValueOptions) {
        if (name == word) return true;
    }
    return false;
}

}  // namespace tarn::cli
