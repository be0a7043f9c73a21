// `tarn machines`: the built-in templates and size classes.

#include "tarn/cli/commands.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/session/machine_hash.hpp"

namespace tarn::cli {

namespace {

constexpr std::string_view kDefaultMark = " （預設）";
constexpr std::string_view kDefaultClass = "general";

}  // namespace

ExitStatus list_machines(Args, Streams io) {
    std::string out;
    out.append("內建構型範本（每個數值都是同級機台的合理假設值，不是任何一台機器的實測）\n\n");
    for (const Template& entry : templates()) {
        out.append("  ");
        out.append(entry.id);
        if (entry.id == kDefaultTemplateId) out.append(kDefaultMark);
        out.append("\n    ");
        out.append(entry.name.zh);
        out.append("\n    ");
        out.append(entry.suits.zh);
        out.append("\n\n");
    }
    out.append("級別 —— 接在構型後面用 `+` 相乘，決定尺寸與快慢（不加就是 +general）\n\n");
    for (const SizeClass& size : size_classes()) {
        out.append("  +");
        out.append(size.id);
        if (size.id == kDefaultClass) out.append(kDefaultMark);
        out.append("\n    ");
        out.append(size.name.zh);
        out.append("\u3000");
        out.append(size.note.zh);
        out.append("\n\n");
    }
    out.append("用法：tarn estimate prog.nc --machine <識別碼>[+<級別>]\n");
    out.append("      例：--machine 5axis-trunnion+large\n");
    out.append("要貼近自己的機台：複製 machines/templates/ 底下對應的檔案，改成自己機台的參數\n");
    print_out(io, out);
    return kStatusOk;
}

}  // namespace tarn::cli
