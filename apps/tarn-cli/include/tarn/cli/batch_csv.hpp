#pragma once
// The CSV table of `tarn batch` and `tarn watch`: one line per row, written
// atomically.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarn/cli/atomic_write.hpp"
#include "tarn/cli/batch_rows.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn::cli {

inline constexpr std::string_view kCsvByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kCsvHeader =
    "程式,總秒數,切削秒數,快速移動秒數,停等秒數,換刀次數,程式段數,快速移動段數,錯誤,警告,備註,機台,校正等級,軟體版本\n";

// The field in double quotes (inner quotes doubled) when it holds a comma, a
// double quote or a control character (carriage return and line feed among
// them); otherwise unchanged. A field that a spreadsheet would take for a
// formula (starting with "=", "+", "-", "@", TAB or CR) is quoted with a "'"
// in front.
std::string csv_field(std::string_view field);

// One CSV line with its line feed.
std::string write_csv_row(const BatchRow& row, const Machine& machine);

// Byte-order mark, header and one line per row, replacing the whole file at
// `path` at once. Returns the system's error text on failure; the file is
// then left as it was.
std::optional<std::string> write_batch_csv(const std::string& path, std::span<const BatchRow> rows,
                                           const Machine& machine,
                                           const host::BeforeRenameHook& hook = host::BeforeRenameHook{});
}  // namespace tarn::cli
