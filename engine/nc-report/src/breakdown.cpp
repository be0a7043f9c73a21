#include "tarn/report/breakdown.hpp"

namespace tarn {

void Breakdown::open_first_row() {
    tool_rows.push_back(ToolRow{});
    current_row = 0;
}

}  // namespace tarn
