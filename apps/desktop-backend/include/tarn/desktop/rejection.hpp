#pragma once
// A failed command call. Its message is the back end's own text (Traditional
// Chinese); the failures a user meets on the page (a file that cannot be
// read, a report that cannot be written, a path the user did not choose, no
// program, no report yet, a broken lock) also carry a code and the values the
// message is built from, so that the page words them in its own language.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn::desktop {

struct Rejection {
    std::string message;
    // Empty for a fault of the caller (a wrong argument, an unknown command):
    // the page shows the message as it is.
    std::string code{};
    // The message's values by name, in the order the message uses them.
    std::vector<std::pair<std::string, std::string>> values{};

    friend bool operator==(const Rejection&, const Rejection&) = default;
};

// The codes and their values:
//   file-unreadable   path, reason, errno   "讀不到 {path}：{reason}"
//   report-unwritable path, reason, errno   "寫不了 {path}：{reason}"
//   path-not-granted  path                  "這個路徑不是經由選檔視窗或拖放取得的：{path}"
//   no-program        (none)                "沒有可分析的檔案"
//   no-report         (none)                "還沒有可以匯出的報告 —— 請先按「計算工時」。"
//   lock-broken       (none)                "上一次分析異常結束，請重新啟動程式。"
// `reason` is the operating system's text and `errno` the name of its error
// number ("ENOENT", "EACCES", ...; "NOTFILE" for a device, a named pipe or a socket),
// empty when the reason is none of the names the page words itself.
inline constexpr std::string_view kFileUnreadableCode = "file-unreadable";
inline constexpr std::string_view kReportUnwritableCode = "report-unwritable";
inline constexpr std::string_view kPathNotGrantedCode = "path-not-granted";
inline constexpr std::string_view kNoProgramCode = "no-program";
inline constexpr std::string_view kNoReportCode = "no-report";
inline constexpr std::string_view kLockBrokenCode = "lock-broken";

// "讀不到 {path}：{reason}"
Rejection unreadable_file(std::string_view path, std::string_view reason);
// "寫不了 {path}：{reason}"
Rejection unwritable_report(std::string_view path, std::string_view reason);

}  // namespace tarn::desktop
