#include "tarn/report/text_report.hpp"

namespace tarn {

std::string render_text(std::string_view, const Machine&, const Breakdown&, const SemanticUse&,
                        const DiagnosticList&, std::optional<double>, std::span<const FileMapEntry>,
                        std::span<const double>, Lang) {
    return {};  // placeholder until the report writer lands
}

}  // namespace tarn
