#include "tarn/machine/machine.hpp"

#include "tarn/core/numbers.hpp"

namespace tarn {

std::string ToolRef::display() const {
    std::string out = "T";
    if (is_number()) {
        out += format_uint(get_number());
    } else {
        out += "=\"";
        out += get_name();
        out += '"';
    }
    return out;
}

std::string_view calibration_label(CalibrationLevel level, Lang lang) {
    // Rows: T0..T3; columns: Chinese, English, Japanese.
    static constexpr std::string_view kLabels[4][3] = {
        {"T0 控制器族預設", "T0 controller-family default", "T0 制御装置ファミリ既定値"},
        {"T1 參數檔", "T1 parameter file", "T1 パラメータファイル"},
        {"T2 實測校正", "T2 probed", "T2 実測校正"},
        {"T3 歷史回歸", "T3 historical regression", "T3 実績回帰"},
    };
    const auto row = static_cast<std::size_t>(level);
    // Lang values other than 0 and 1 read as Japanese.
    const std::size_t column = lang == Lang::ZhHant ? 0 : lang == Lang::En ? 1 : 2;
    return kLabels[row < 4 ? row : 0][column];
}

}  // namespace tarn
