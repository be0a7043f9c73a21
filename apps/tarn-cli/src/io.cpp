#include "tarn/cli/io.hpp"

namespace tarn::cli {

void FileSink::write(std::string_view text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const std::size_t written = std::fwrite(data, 1, left, file_);
        if (written == 0) return;  // a closed or full stream: nothing more can be done
        data += written;
        left -= written;
    }
}

}  // namespace tarn::cli
