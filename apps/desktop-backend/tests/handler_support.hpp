#pragma once
// Calling the command handler in-process and looking at what it answered.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tarn/desktop/app_state.hpp"
#include "tarn/desktop/handler.hpp"

namespace tarn::desktop::testing {

inline Reply call(AppState& state, std::string_view name, std::string_view args) {
    std::optional<Reply> reply = invoke_handler(state, name, args);
    EXPECT_TRUE(reply.has_value()) << name;
    return reply ? std::move(*reply) : Reply(Rejection{"not handled"});
}

// The JSON answer as the page reads it (members in the order written); a
// test failure (and null) for any other answer. The text is compact JSON,
// written as the JSON library writes the value it holds.
inline nlohmann::ordered_json answer(const Reply& reply) {
    if (const auto* json = std::get_if<JsonText>(&reply)) {
        nlohmann::ordered_json value = nlohmann::ordered_json::parse(json->text);
        EXPECT_EQ(value.dump(), json->text);
        return value;
    }
    const auto* rejection = std::get_if<Rejection>(&reply);
    ADD_FAILURE() << "rejected: " << (rejection ? rejection->message : "(bytes)");
    return nullptr;
}

// The rejection text; empty (and a test failure) for any other answer.
inline std::string rejection(const Reply& reply) {
    if (const auto* rejected = std::get_if<Rejection>(&reply)) return rejected->message;
    ADD_FAILURE() << "not rejected";
    return {};
}

// Everything of the Session that the commands may change, as one text.
inline std::string describe(AppState& state) {
    Result<StateGuard> guard = lock_state(state);
    if (!guard.ok()) return "broken";
    const Session& s = guard->session();
    std::string out = "controller " + std::to_string(static_cast<int>(s.controller())) + " lang " +
                      std::to_string(static_cast<int>(s.lang())) + " machine " +
                      (s.machine() ? s.machine()->name : std::string("-")) + " hash " + s.machine_hash() +
                      " program " + s.program_name().value_or("-") + " map";
    for (const FileMapEntry& e : s.file_map()) {
        out += " " + e.name + ":" + std::to_string(e.start_line) + "+" + std::to_string(e.lines);
    }
    const ReportOptions& r = s.report_options();
    out += " report " + r.company + "|" + r.customer + "|" + r.job + "|" + r.author + "|" + r.date + "|" + r.note;
    out += " ops " + std::to_string(s.operations().size()) + " analysis " + (s.last_analysis() ? "1" : "0");
    return out;
}

// An EstimateReply taken apart: the header (members in the order written),
// the workbook and the toolpath.
struct ReplyParts {
    std::uint32_t header_length = 0;
    nlohmann::ordered_json header;
    std::vector<std::uint8_t> workbook;
    std::vector<std::uint8_t> toolpath;
};

inline ReplyParts split_reply(const std::vector<std::uint8_t>& reply) {
    ReplyParts p;
    EXPECT_GE(reply.size(), 4u);
    if (reply.size() < 4) return p;
    p.header_length = static_cast<std::uint32_t>(reply[0]) | static_cast<std::uint32_t>(reply[1]) << 8 |
                      static_cast<std::uint32_t>(reply[2]) << 16 | static_cast<std::uint32_t>(reply[3]) << 24;
    EXPECT_LE(4 + std::size_t{p.header_length}, reply.size());
    const std::string text(reply.begin() + 4, reply.begin() + 4 + p.header_length);
    p.header = nlohmann::ordered_json::parse(text);  // a reply the page cannot parse fails the test here
    const std::size_t xlsx = p.header.value("xlsxLen", std::size_t{0});
    const auto workbook_begin = reply.begin() + 4 + p.header_length;
    EXPECT_LE(4 + p.header_length + xlsx, reply.size());
    p.workbook.assign(workbook_begin, workbook_begin + static_cast<std::ptrdiff_t>(xlsx));
    p.toolpath.assign(workbook_begin + static_cast<std::ptrdiff_t>(xlsx), reply.end());
    return p;
}

// The binary answer of an estimate command, taken apart; a test failure for
// any other answer.
inline ReplyParts estimate_reply(const Reply& reply) {
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&reply)) return split_reply(*bytes);
    const auto* rejection = std::get_if<Rejection>(&reply);
    ADD_FAILURE() << "rejected: " << (rejection ? rejection->message : "(json)");
    return {};
}

// A fresh folder for the test's files, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarn-handler-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        EXPECT_FALSE(path_.empty());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes the bytes to a file of this folder and answers its path.
    std::string write(std::string_view name, std::string_view bytes) const {
        const std::string file = path_ + "/" + std::string(name);
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << file;
        return file;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The strings as a JSON array.
inline std::string json_list(const std::vector<std::string>& items) { return nlohmann::json(items).dump(); }

}  // namespace tarn::desktop::testing
