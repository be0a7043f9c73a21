#include "tarn/core/unicode.hpp"

#include <cstdint>
#include <cstring>

namespace tarn {

DecodedChar decode_utf8(std::string_view text, std::size_t at) {
    DecodedChar out;
    if (at >= text.size()) return out;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    out.length = 1;
    out.value = 0xFFFD;
    if (lead < 0x80) {
        out.value = lead;
        out.valid = true;
        return out;
    }
    std::size_t need = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) { need = 1; value = lead & 0x1F; minimum = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { need = 2; value = lead & 0x0F; minimum = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { need = 3; value = lead & 0x07; minimum = 0x10000; }
    else return out;
    if (at + need >= text.size()) return out;  // cut off by the end of the text
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return out;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return out;
    out.value = value;
    out.length = need + 1;
    out.valid = true;
    return out;
}

namespace {

// Bytes of a whole run of ASCII from `at`, eight at a time.
std::size_t ascii_run(const char* data, std::size_t at, std::size_t size) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    while (at + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + at, 8);
        if ((word & kHighBits) != 0) break;
        at += 8;
    }
    while (at < size && static_cast<unsigned char>(data[at]) < 0x80) ++at;
    return at;
}

// Length of the well-formed sequence at `at`, or 0 when it is ill-formed;
// then `bad` is the length of its maximal subpart (at least 1).
std::size_t well_formed_length(std::string_view text, std::size_t at, std::size_t& bad) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    std::size_t i = at + 1;
    for (std::size_t k = 0; k < need; ++k, ++i) {
        if (i >= text.size()) {
            bad = i - at;
            return 0;
        }
        const unsigned char next = byte(i);
        if (next < low || next > high) {
            bad = i - at;
            return 0;
        }
        low = 0x80;
        high = 0xBF;
    }
    return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        at = ascii_run(bytes.data(), at, bytes.size());
        if (at >= bytes.size()) break;
        std::size_t bad = 0;
        const std::size_t length = well_formed_length(bytes, at, bad);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string decode_program_bytes(std::string bytes) {
    if (is_valid_utf8(bytes)) return bytes;
    return decode_utf8_lossy(bytes);
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    std::size_t run_start = 0;  // start of the well-formed bytes not yet copied
    bool copied = false;
    while (at < size) {
        at = ascii_run(data, at, size);
        if (at >= size) break;
        std::size_t bad = 0;
        const std::size_t length = well_formed_length(bytes, at, bad);
        if (length != 0) {
            at += length;
            continue;
        }
        if (!copied) {
            out.reserve(size + size / 2);
            copied = true;
        }
        out.append(data + run_start, at - run_start);
        out.append("\xEF\xBF\xBD");
        at += bad;
        run_start = at;
    }
    if (!copied) return std::string(bytes);
    out.append(data + run_start, size - run_start);
    return out;
}

void append_utf8(std::string& out, char32_t value) {
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (value >> 6)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (value >> 12)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (value >> 18)));
        out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool ends_in_non_white_space(std::string_view text) {
    if (text.empty()) return false;
    // The last character starts at the last byte that does not continue
    // one (at most three continuation bytes follow a lead).
    std::size_t start = text.size() - 1;
    for (int back = 0; back < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++back) {
        --start;
    }
    const DecodedChar last = decode_utf8(text, start);
    return last.valid && start + last.length == text.size() && !is_white_space(last.value);
}

namespace {

// An ASCII byte is a whole character: white space among them is TAB to CR
// and the space. No byte of a longer character is below 0x80.
bool is_ascii_white_space(unsigned char byte) { return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20; }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto byte = static_cast<unsigned char>(text[begin]);
        if (byte < 0x80) {
            if (!is_ascii_white_space(byte)) break;
            ++begin;
            continue;
        }
        const DecodedChar ch = decode_utf8(text, begin);
        if (!ch.valid || !is_white_space(ch.value)) break;
        begin += ch.length;
    }
    // Trailing ASCII white space goes byte by byte from the end; only a
    // longer character left last is decoded, from the start.
    std::size_t size = text.size();
    while (size > begin && static_cast<unsigned char>(text[size - 1]) < 0x80 &&
           is_ascii_white_space(static_cast<unsigned char>(text[size - 1]))) {
        --size;
    }
    text = text.substr(0, size);
    if (begin >= text.size() || static_cast<unsigned char>(text.back()) < 0x80 || ends_in_non_white_space(text)) {
        return text.substr(begin);
    }
    std::size_t end = begin;
    std::size_t at = begin;
    while (at < text.size()) {
        const DecodedChar ch = decode_utf8(text, at);
        at += ch.length;
        if (!(ch.valid && is_white_space(ch.value))) end = at;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    std::size_t piece_start = 0;
    bool in_piece = false;
    while (at < text.size()) {
        const DecodedChar ch = decode_utf8(text, at);
        const bool blank = ch.valid && is_white_space(ch.value);
        if (blank && in_piece) {
            pieces.push_back(text.substr(piece_start, at - piece_start));
            in_piece = false;
        } else if (!blank && !in_piece) {
            piece_start = at;
            in_piece = true;
        }
        at += ch.length;
    }
    if (in_piece) pieces.push_back(text.substr(piece_start));
    return pieces;
}

std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) at += decode_utf8(text, at).length;
    return count;
}

}  // namespace tarn
