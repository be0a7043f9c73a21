#include "tarn/cli/atomic_write.hpp"

#include <string>

#include "tarn/cli/format.hpp"

namespace tarn::cli {

bool write_or_report(std::string_view path, std::string_view bytes, Streams io) {
    const Result<Unit> written = write_file_atomically(path, bytes);
    if (written.ok()) return true;
    std::string message = fill("無法寫入 {}：{}", {display_text(path), written.error().text});
    message.push_back('\n');
    print_err(io, message);
    return false;
}

}  // namespace tarn::cli
