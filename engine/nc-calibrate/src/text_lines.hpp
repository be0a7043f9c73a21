#pragma once
// Line and white-space helpers of the machine-file rewrite and the probe
// reader. Internal to nc-calibrate.

#include <cstddef>
#include <string_view>

namespace tarn::calibrate_detail {

// Walks a text line by line; each line keeps its line feed (when it has one).
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    // The next line, or false at the end of the text.
    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        const std::size_t end = text_.find('\n', pos_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end + 1;
        line = text_.substr(pos_, stop - pos_);
        pos_ = stop;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Bytes of leading Unicode white space.
std::size_t leading_white_space(std::string_view text);

// The text without leading Unicode white space.
std::string_view trim_leading(std::string_view text);

// The text without trailing Unicode white space.
std::string_view trim_trailing(std::string_view text);

// The line without its line feed and a carriage return before it.
std::string_view strip_line_end(std::string_view line);

}  // namespace tarn::calibrate_detail
