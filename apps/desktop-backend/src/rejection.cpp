#include "tarn/desktop/rejection.hpp"

#include "tarn/host/files.hpp"

#include "text_pieces.hpp"

namespace tarn::desktop {

namespace {

Rejection file_failure(std::string_view code, std::string_view lead, std::string_view path, std::string_view reason) {
    Rejection rejection{detail::concat({lead, path, "：", reason}), std::string(code)};
    rejection.values = {{"path", std::string(path)},
                        {"reason", std::string(reason)},
                        {"errno", std::string(host::os_error_name(reason))}};
    return rejection;
}

}  // namespace

Rejection unreadable_file(std::string_view path, std::string_view reason) {
    return file_failure(kFileUnreadableCode, "讀不到 ", path, reason);
}

Rejection unwritable_report(std::string_view path, std::string_view reason) {
    return file_failure(kReportUnwritableCode, "寫不了 ", path, reason);
}

}  // namespace tarn::desktop
