// The WebAssembly engine's export layer over any sequence of calls, as the
// page could make them in any order: each piece of the input (cut at NUL
// bytes) is one call, its first byte picking the call and the rest being the
// bytes the host hands over (a null address when the first byte's high bit
// is set). Every call returns; an answer that counts bytes counts exactly
// the bytes of the result buffer; a trajectory is whole samples.
//
// A program-set call reads its first byte as the mode (two low bits, 3 for
// the set's own default), the main file (the next three bits, 7 for the
// set's own guess) and whether the rest goes over as it stands (bit 5, the
// decoder's refusals); otherwise the rest is files between form feeds, each
// its name, a TAB and its text, or only a name for a file the host keeps
// (its name's length as its line count, an odd count ending the program).
// The same name and text twice is a file given twice.

#include <cstring>
#include <string>

#include "fuzz_target.hpp"
#include "tarn/wasm/export_layer.hpp"

using namespace tarn;
using namespace tarn::wasm;

namespace {

// The host's copy of the input in memory the layer handed out.
class Input {
public:
    Input(ExportLayer& layer, std::string_view bytes, bool null)
        : layer_(layer), length_(static_cast<std::uint32_t>(bytes.size())) {
        if (null) return;
        address_ = layer_.alloc(length_);
        if (address_ != nullptr && length_ > 0) std::memcpy(address_, bytes.data(), length_);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() { layer_.free(address_, length_); }
    const std::uint8_t* data() const { return address_; }
    std::uint32_t size() const { return length_; }

private:
    ExportLayer& layer_;
    std::uint8_t* address_ = nullptr;
    std::uint32_t length_;
};

// An answer that is a length (0 for "nothing") matches the buffer.
void check_length(const ExportLayer& layer, std::uint32_t answer) {
    TARN_FUZZ_CHECK(answer == 0 || answer == layer.result().size());
}

void put_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// The records of a set from its files between form feeds (see above).
std::string set_records(std::string_view files) {
    std::string out;
    for (std::string_view file : fuzz::pieces_at(files, '\f', 16)) {
        const std::size_t tab = file.find('\t');
        const std::string_view name = file.substr(0, tab);
        put_u32(out, static_cast<std::uint32_t>(name.size()));
        out.append(name);
        if (tab == std::string_view::npos) {
            put_u32(out, ExportLayer::kDescribedFile);
            put_u32(out, static_cast<std::uint32_t>(name.size()));
            put_u32(out, static_cast<std::uint32_t>(name.size() % 2));
        } else {
            const std::string_view text = file.substr(tab + 1);
            put_u32(out, static_cast<std::uint32_t>(text.size()));
            out.append(text);
        }
    }
    return out;
}

// One call of the program-set entries (29 to 33).
void call_set(ExportLayer& layer, std::uint8_t call, bool null, std::string_view bytes) {
    const std::uint8_t options = bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[0]);
    const std::string_view rest = bytes.empty() ? bytes : bytes.substr(1);
    const std::uint32_t mode = (options & 3u) == 3u ? ExportLayer::kDefaultMode : options & 3u;
    const std::uint32_t main = ((options >> 2) & 7u) == 7u ? ExportLayer::kDefaultMain : (options >> 2) & 7u;
    const std::string records = (options & 0x20u) != 0 ? std::string(rest) : set_records(rest);
    Input in(layer, records, null);
    switch (call) {
        case 29: check_length(layer, layer.program_set_describe(in.data(), in.size(), mode, main, options >> 6)); break;
        case 30: check_length(layer, layer.program_set_map(in.data(), in.size())); break;
        case 31: {
            const double cam = static_cast<double>(options) - 16.0;
            check_length(layer, layer.program_set_run(in.data(), in.size(), mode, main, cam));
            break;
        }
        case 32: check_length(layer, layer.program_set_rows_len()); break;
        default: check_length(layer, layer.program_set_scan(in.data(), in.size(), mode, main)); break;
    }
}

void call(ExportLayer& layer, std::uint8_t which, std::string_view bytes) {
    const bool null = (which & 0x80u) != 0;
    const std::uint8_t kind = (which & 0x7Fu) % 35;
    if (kind >= 29 && kind <= 33) return call_set(layer, kind, null, bytes);
    Input in(layer, bytes, null);
    // The two texts of apply_probe: the input cut in half.
    const std::uint32_t half = in.size() / 2;
    const std::uint8_t* second = in.data() == nullptr ? nullptr : in.data() + half;
    switch (kind) {
        case 0: check_length(layer, layer.version_len()); break;
        case 1: check_length(layer, layer.template_toml(in.data(), in.size())); break;
        case 2: check_length(layer, layer.check_machine(in.data(), in.size())); break;
        case 3: check_length(layer, layer.apply_probe(in.data(), half, second, in.size() - half)); break;
        case 4: check_length(layer, layer.calibrate(in.data(), in.size())); break;
        case 5: layer.set_language(in.data(), in.size()); break;
        case 6: check_length(layer, layer.set_controller(in.data(), in.size())); break;
        case 7: check_length(layer, layer.set_template(in.data(), in.size())); break;
        case 8: check_length(layer, layer.set_machine(in.data(), in.size())); break;
        case 9: layer.clear_machine(); break;
        case 10: check_length(layer, layer.set_file_map(in.data(), in.size())); break;
        case 11: {
            const double cam = bytes.empty() ? 0.0 : static_cast<double>(static_cast<unsigned char>(bytes[0])) - 16.0;
            check_length(layer, layer.estimate(in.data(), in.size(), cam));
            break;
        }
        case 12: check_length(layer, layer.diagnosis_len()); break;
        case 13: check_length(layer, layer.templates_len()); break;
        case 14: check_length(layer, layer.classes_len()); break;
        case 15: check_length(layer, layer.controllers_len()); break;
        case 16: check_length(layer, layer.controller_len()); break;
        case 17: TARN_FUZZ_CHECK(layer.has_machine() <= 1); break;
        case 18: check_length(layer, layer.scan(in.data(), in.size())); break;
        case 19: check_length(layer, layer.summary_len()); break;
        case 20: check_length(layer, layer.limits_len()); break;
        case 21: check_length(layer, layer.requirements_len()); break;
        case 22: check_length(layer, layer.semantics_len()); break;
        case 23: check_length(layer, layer.travel_len()); break;
        case 24: check_length(layer, layer.html_len()); break;
        case 25: check_length(layer, layer.xlsx_len()); break;
        case 26: check_length(layer, layer.diagnostic_lines_len()); break;
        case 27: check_length(layer, layer.calibration_len()); break;
        case 28: {
            const std::uint32_t length = layer.trajectory_len();
            const std::uint32_t stride = layer.trajectory_stride();
            TARN_FUZZ_CHECK(stride > 0 && length % stride == 0);
            if (length > 0) TARN_FUZZ_CHECK(layer.trajectory_ptr() != nullptr);
            break;
        }
        default: {
            const std::uint32_t sample = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
            check_length(layer, layer.work_transform(sample));
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ExportLayer layer;
    for (std::string_view piece : fuzz::pieces(data, size, 24)) {
        if (piece.empty()) continue;
        call(layer, static_cast<std::uint8_t>(piece[0]), piece.substr(1));
    }
    return 0;
}
