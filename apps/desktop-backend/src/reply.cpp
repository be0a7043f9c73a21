#include "tarn/desktop/reply.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tarn/toolpath/layout.hpp"
#include "tarn/core/seconds.hpp"
#include "tarn/report/helpers.hpp"
#include "tarn/session/texts.hpp"

namespace tarn::desktop {

namespace {

// std::map underneath: members come out in ascending key order.
using Json = nlohmann::json;

// Invalid UTF-8 (a file name, a tool name from the program) becomes U+FFFD
// instead of failing the whole header.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A time that is none (infinite, NaN, 2^53 s or more) goes out as null.
Json seconds_value(double seconds) { return exact_seconds(seconds) ? Json(seconds) : Json(nullptr); }

std::string failure_header(std::string_view detail) {
    std::string text = "這是軟體本身的問題，不是你的程式（";
    text += detail;
    text += "）";
    Json header = Json::object();
    header["report"] = std::move(text);
    return dump(header);
}

std::string build_header(const Session& session, const Analysis& a, const MultiOpExtras* extras) {
    Json header = Json::object();
    header["report"] = a.text_report;
    header["summary"] = summary_text(a);
    header["limits"] = limits_text(a);
    header["requirements"] =
        requirements_text(a.requirements, a.machine_envelope, session.machine() ? &*session.machine() : nullptr);
    header["semantics"] = semantics_text(disclosure_rows(a.semantic_use, session.lang()));
    header["hasMachine"] = session.has_machine();
    header["travel"] = travel_text(session.machine_in_force());
    header["html"] = a.html_report;
    header["xlsxLen"] = static_cast<std::uint64_t>(a.xlsx_workbook.size());
    header["diagnosis"] = session.diagnosis();
    header["diagnosticLines"] = diagnostic_lines_text(a.diagnostic_lines);
    header["calibration"] = a.calibration_label;
    header["stride"] = static_cast<std::uint64_t>(TRAJECTORY_STRIDE);
    if (extras != nullptr) {
        Json rows = Json::array();
        for (const auto& [name, seconds] : extras->rows) rows.push_back(Json::array({name, seconds_value(seconds)}));
        header["rows"] = std::move(rows);
        header["total"] = seconds_value(extras->total);
    }
    return dump(header);
}

}  // namespace

std::string reply_header(const Session& session, const MultiOpExtras* extras) {
    const Analysis empty;
    const Analysis& a = session.last_analysis() ? *session.last_analysis() : empty;
    try {
        std::string header = build_header(session, a, extras);
        if (header.size() > std::numeric_limits<std::uint32_t>::max()) {
            return failure_header("header larger than 4 GiB");
        }
        return header;
    } catch (const Json::exception& e) {
        return failure_header(e.what());
    }
}

std::vector<std::uint8_t> pack(const Session& session, std::optional<MultiOpExtras> extras) {
    const std::string header = reply_header(session, extras ? &*extras : nullptr);
    const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t>& workbook = session.last_analysis() ? session.last_analysis()->xlsx_workbook : none;
    const std::vector<std::uint8_t>& toolpath =
        extras ? extras->trajectory : (session.last_analysis() ? session.last_analysis()->trajectory : none);

    const std::size_t size = 4 + header.size() + workbook.size() + toolpath.size();
    std::vector<std::uint8_t> reply(size);
    std::uint8_t* out = reply.data();
    const auto length = static_cast<std::uint32_t>(header.size());
    for (int i = 0; i < 4; ++i) *out++ = static_cast<std::uint8_t>(length >> (8 * i));
    if (!header.empty()) std::memcpy(out, header.data(), header.size());
    out += header.size();
    if (!workbook.empty()) std::memcpy(out, workbook.data(), workbook.size());
    out += workbook.size();
    if (!toolpath.empty()) std::memcpy(out, toolpath.data(), toolpath.size());
    return reply;
}

}  // namespace tarn::desktop
