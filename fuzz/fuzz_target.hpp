#pragma once
// What every libFuzzer target of the engine shares: the input read as a
// program text for the controller family its first byte picks, and a check
// that ends the run loudly (so the fuzzer keeps the input) when the engine's
// output breaks one of its invariants.
//
// A target defines
//     extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
// and reads its input through `program_input` or `whole_text`.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tarn/core/diagnostics.hpp"
#include "tarn/core/syntax_options.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn::fuzz {

// Ends the run with a message naming the broken invariant; libFuzzer then
// saves the input as a crash.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "tarn fuzz: invariant broken: %s (%s:%d)\n", what, file, line);
    std::abort();
}

#define TARN_FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::tarn::fuzz::fail(#condition, __FILE__, __LINE__))

// A program input: the first byte picks the controller family (its two low
// bits: 0 Fanuc, 1 Siemens, 2 Heidenhain, 3 Fanuc again) and leaves its six
// high bits as `choice` for targets that pick more; the rest is the program.
struct ProgramInput {
    ControllerFamily family = ControllerFamily::Fanuc;
    SyntaxOptions syntax = fanuc_syntax();
    std::uint8_t choice = 0;
    std::string_view text;
};

inline ProgramInput program_input(const std::uint8_t* data, std::size_t size) {
    ProgramInput input;
    if (size == 0) return input;
    switch (data[0] & 3u) {
        case 1:
            input.family = ControllerFamily::Siemens;
            input.syntax = siemens_syntax();
            break;
        case 2:
            input.family = ControllerFamily::Heidenhain;
            input.syntax = heidenhain_syntax();
            break;
        default: break;
    }
    input.choice = static_cast<std::uint8_t>(data[0] >> 2);
    // The text stays in libFuzzer's buffer, whose exact end AddressSanitizer
    // guards, so a read past the text is caught.
    input.text = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
    return input;
}

// The whole input as text (machine files).
inline std::string_view whole_text(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A span [start, end) lies within a text of `size` bytes.
inline bool within(std::uint32_t start, std::uint32_t end, std::size_t size) {
    return start <= end && end <= size;
}

// Every finding points into the text (or at its end) and carries a code and
// a message.
inline void check_findings(const DiagnosticList& findings, std::size_t text_size) {
    for (const Diagnostic& finding : findings.records) {
        TARN_FUZZ_CHECK(within(finding.pos.start, finding.pos.end, text_size));
        TARN_FUZZ_CHECK(!finding.code.empty());
        TARN_FUZZ_CHECK(!finding.message.empty());
    }
    TARN_FUZZ_CHECK(findings.records.size() <=
                    findings.limit + DiagnosticList::kStopsKept + DiagnosticList::kErrorsKept);
}

// Well-formed UTF-8.
inline bool is_utf8(std::string_view text) { return decode_utf8_lossy(text) == text; }

// A text cut at every `separator`; at most `most` pieces, the last one
// keeping the rest.
inline std::vector<std::string_view> pieces_at(std::string_view rest, char separator,
                                               std::size_t most = static_cast<std::size_t>(-1)) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < most) {
        const std::size_t cut = rest.find(separator);
        if (cut == std::string_view::npos) break;
        out.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    out.push_back(rest);
    return out;
}

// The input cut at every NUL byte, for targets that take several texts or a
// sequence of calls; at most `most` pieces, the last one keeping the rest.
inline std::vector<std::string_view> pieces(const std::uint8_t* data, std::size_t size, std::size_t most) {
    return pieces_at(std::string_view(reinterpret_cast<const char*>(data), size), '\0', most);
}

}  // namespace tarn::fuzz
