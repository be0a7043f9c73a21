// A job cut into a main program and subprogram files must time exactly like
// the uncut program: every bundled sample is cut at plain stretches of
// motion, in its own dialect and call forms, the pieces named and ordered
// in every way a user might, with and without their end words, some with a
// byte-order mark or CR LF line ends. Operations jobs of several samples of
// mixed dialects give each operation's row as that operation alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tarn/session/controller.hpp"
#include "tarn/session/program_set.hpp"
#include "tarn/session/session.hpp"

namespace tarn {
namespace {

struct Sample {
    std::string name;
    std::string text;
    ControllerFamily family;
};

std::vector<Sample> load_samples() {
    const char* root = std::getenv("TARN_SOURCE_DIR");
    const std::string dir = std::string(root ? root : ".") + "/web/samples/";
    std::vector<Sample> samples;
    const char* names[] = {"01-cover-plate", "02-canned-cycles", "03-arc-interpolated-holes", "04-dense-finishing",
                           "05-macro-family", "06-smoothing-modes", "07-5axis-rtcp"};
    const struct {
        const char* folder;
        const char* extension;
        ControllerFamily family;
    } kinds[] = {{"", ".nc", ControllerFamily::Fanuc},
                 {"siemens/", ".mpf", ControllerFamily::Siemens},
                 {"heidenhain/", ".h", ControllerFamily::Heidenhain}};
    for (const auto& kind : kinds) {
        for (const char* name : names) {
            std::ifstream in(dir + kind.folder + name + kind.extension, std::ios::binary);
            if (!in) continue;
            std::stringstream text;
            text << in.rdbuf();
            samples.push_back(Sample{std::string(name) + kind.extension, text.str(), kind.family});
        }
    }
    return samples;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t feed = text.find('\n', at);
        const std::size_t end = feed == std::string::npos ? text.size() : feed;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A line of plain motion that runs the same in a subprogram as in place: a
// straight or circular move with addresses only, no label, no jump target
// of a text that jumps, nothing that looks at its neighbours.
bool plain_line(const std::string& raw, ControllerFamily family, bool jumps) {
    std::string line = upper(raw);
    if (line.find_first_of("#=[$\":,*;()") != std::string::npos) return false;
    std::vector<std::string> words = words_of(line);
    if (words.empty()) return false;
    if (family == ControllerFamily::Heidenhain) {
        // A block number, then L, C or CC with axis words.
        if (!std::all_of(words[0].begin(), words[0].end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) return false;
        if (words.size() < 3) return false;
        if (words[1] != "L" && words[1] != "C" && words[1] != "CC") return false;
        for (std::size_t i = 2; i < words.size(); ++i) {
            const std::string& w = words[i];
            const bool ok = w == "R0" || w == "FMAX" || w == "DR+" || w == "DR-" ||
                            (std::string("XYZIJKF").find(w[0]) != std::string::npos && w.size() > 1 &&
                             (std::isdigit(static_cast<unsigned char>(w[1])) || w[1] == '+' || w[1] == '-' || w[1] == '.'));
            if (!ok) return false;
        }
        return true;
    }
    for (const std::string& w : words) {
        const char letter = w[0];
        if (std::string("NGXYZIJKF").find(letter) == std::string::npos || w.size() < 2) return false;
        const std::string value = w.substr(1);
        if (!std::all_of(value.begin(), value.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+';
            })) {
            return false;
        }
        if (letter == 'N' && jumps) return false;
        if (letter == 'G' && value != "0" && value != "00" && value != "1" && value != "01" && value != "2" &&
            value != "02" && value != "3" && value != "03") {
            return false;
        }
    }
    return true;
}

struct Piece {
    std::string name;
    std::string text;
};

// How one cut set is made.
struct CutChoice {
    int call_form = 0;   // per dialect: which way the main calls
    int name_form = 0;   // per dialect: how a subprogram file is named
    bool end_words = true;
    std::size_t pieces = 1;
    std::size_t tag = 0;  // keeps names apart between samples of one job
};

// The sample cut at up to `choice.pieces` stretches of plain lines into a
// main program and subprogram files; the main first.
std::vector<Piece> cut(const Sample& sample, const CutChoice& choice, std::mt19937& random) {
    const std::vector<std::string> lines = lines_of(sample.text);
    const bool jumps = upper(sample.text).find("GOTO") != std::string::npos;
    // Runs of at least two plain lines, away from the first lines.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 1; i < lines.size();) {
        if (!plain_line(lines[i], sample.family, jumps)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < lines.size() && plain_line(lines[j], sample.family, jumps)) ++j;
        if (j - i >= 2) runs.emplace_back(i, j);
        i = j;
    }
    std::shuffle(runs.begin(), runs.end(), random);
    runs.resize(std::min(runs.size(), choice.pieces));
    std::sort(runs.begin(), runs.end());

    std::vector<Piece> subs;
    std::string main;
    std::size_t next = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        auto [from, to] = runs[k];
        // A stretch of one to all the run's lines.
        std::uniform_int_distribution<std::size_t> length(1, to - from);
        to = from + length(random);
        for (; next < from; ++next) main += lines[next] + "\n";
        std::string body;
        for (std::size_t i = from; i < to; ++i) body += lines[i] + "\n";
        next = to;
        const std::size_t id = choice.tag * 10 + k + 1;
        Piece sub;
        switch (sample.family) {
            case ControllerFamily::Heidenhain: {
                const std::string name = "SUB" + std::to_string(id);
                sub.name = name + ".H";
                sub.text = "0 BEGIN PGM " + name + " MM\n" + body + "99 END PGM " + name + " MM\n";
                main += "98 CALL PGM " + sub.name + "\n";
                break;
            }
            case ControllerFamily::Siemens: {
                const std::string name = "SUB" + std::to_string(id);
                sub.name = choice.name_form % 2 == 0 ? name + ".SPF" : "_N_" + name + "_SPF";
                const char* ends[] = {"M17\n", "RET\n"};
                sub.text = body + (choice.end_words ? ends[k % 2] : "");
                const std::string calls[] = {name, "CALL " + name, "PCALL " + name, "EXTCALL \"" + name + "\"",
                                             "EXTCALL (\"" + name + "\")"};
                main += calls[(choice.call_form + k) % 5] + "\n";
                break;
            }
            default: {
                const std::string number = std::to_string(1000 + id);
                sub.name = choice.name_form % 2 == 0 ? "O" + number + ".nc" : "part" + std::to_string(id) + ".nc";
                sub.text = "O" + number + "\n" + body + (choice.end_words ? "M99\n" : "");
                const std::string calls[] = {"M98 P" + number, "M198 P" + number, "G65 P" + number};
                main += calls[(choice.call_form + k) % 3] + "\n";
                break;
            }
        }
        subs.push_back(std::move(sub));
    }
    for (; next < lines.size(); ++next) main += lines[next] + "\n";
    std::vector<Piece> out{Piece{sample.name, std::move(main)}};
    for (Piece& sub : subs) out.push_back(std::move(sub));
    return out;
}

// A byte-order mark or CR LF line ends on some of the files.
void dress(std::vector<Piece>& files, std::mt19937& random) {
    std::uniform_int_distribution<int> coin(0, 3);
    for (Piece& file : files) {
        const int how = coin(random);
        if (how == 1 || how == 3) {
            std::string crlf;
            for (const char c : file.text) {
                if (c == '\n') crlf.push_back('\r');
                crlf.push_back(c);
            }
            file.text = std::move(crlf);
        }
        if (how >= 2) file.text.insert(0, "\xEF\xBB\xBF");
    }
}

ProgramSet set_of(const std::vector<Piece>& files) {
    std::vector<std::string> names;
    for (const Piece& file : files) names.push_back(file.name);
    const ControllerFamily family = program_family(ControllerFamily::None, names);
    ProgramSet set(family);
    for (const Piece& file : files) set.add(file.name, file.text, file_family(ControllerFamily::None, file.name, file.text, family));
    return set;
}

struct Outcome {
    double seconds = 0.0;
    bool errors = false;
    std::set<std::string> codes;
};

Outcome run(const std::vector<Piece>& files, std::vector<ProgramSetRow>* rows = nullptr) {
    ProgramSet set = set_of(files);
    const ProgramSetMode mode = set.arrange(std::nullopt, std::nullopt);
    Session session;
    session.set_controller(set.family());
    const Result<ProgramSetRun> result = set.run(session, mode, std::nullopt, RunOutputs{});
    EXPECT_TRUE(result.ok());
    Outcome out;
    if (!result.ok()) return out;
    const Analysis& analysis = *session.last_analysis();
    out.seconds = analysis.total_seconds;
    out.errors = analysis.error_count > 0;
    for (const Diagnostic& d : analysis.diagnostics.records) out.codes.insert(std::string(d.code));
    if (rows) *rows = result->rows;
    return out;
}

std::string describe(const std::vector<Piece>& files) {
    std::string s;
    for (const Piece& file : files) s += file.name + " ";
    return s;
}

TEST(ProgramSetEquivalence, CutSamplesTimeAsTheWhole) {
    const std::vector<Sample> samples = load_samples();
    ASSERT_EQ(samples.size(), 20u);
    std::mt19937 random(20261215);
    std::size_t cut_sets = 0;
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.name);
        const Outcome whole = run({Piece{sample.name, sample.text}});
        for (int variant = 0; variant < 8; ++variant) {
            CutChoice choice;
            choice.call_form = static_cast<int>(random() % 5);
            choice.name_form = static_cast<int>(random() % 2);
            choice.end_words = random() % 2 == 0;
            choice.pieces = 1 + random() % 3;
            std::vector<Piece> files = cut(sample, choice, random);
            if (files.size() < 2) continue;
            ++cut_sets;
            std::shuffle(files.begin(), files.end(), random);
            dress(files, random);
            SCOPED_TRACE(describe(files));
            const Outcome pieces = run(files);
            EXPECT_NEAR(pieces.seconds, whole.seconds, 1e-3);
            EXPECT_EQ(pieces.errors, whole.errors);
            for (const std::string& code : pieces.codes) {
                EXPECT_TRUE(whole.codes.count(code)) << code;
            }
        }
    }
    // Every dialect's samples have stretches to cut.
    EXPECT_GE(cut_sets, 100u);
}

TEST(ProgramSetEquivalence, EachOperationAsAlone) {
    const std::vector<Sample> samples = load_samples();
    ASSERT_EQ(samples.size(), 20u);
    std::mt19937 random(918273);
    for (int job = 0; job < 8; ++job) {
        // Two or three small samples of different dialects.
        std::vector<const Sample*> chosen;
        std::set<ControllerFamily> families;
        while (chosen.size() < static_cast<std::size_t>(2 + job % 2)) {
            const Sample& s = samples[random() % samples.size()];
            if (s.text.size() > 20000 || families.count(s.family)) continue;
            families.insert(s.family);
            chosen.push_back(&s);
        }
        std::vector<std::vector<Piece>> operations;
        std::vector<Piece> all;
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            CutChoice choice;
            choice.call_form = static_cast<int>(random() % 5);
            choice.name_form = static_cast<int>(random() % 2);
            choice.end_words = random() % 2 == 0;
            choice.pieces = 1 + random() % 2;
            choice.tag = k + 1;
            operations.push_back(cut(*chosen[k], choice, random));
            all.insert(all.end(), operations.back().begin(), operations.back().end());
        }
        std::shuffle(all.begin(), all.end(), random);
        SCOPED_TRACE(describe(all));
        std::vector<ProgramSetRow> rows;
        const Outcome together = run(all, &rows);
        ASSERT_EQ(rows.size(), operations.size());
        double sum = 0.0;
        for (const std::vector<Piece>& operation : operations) {
            const Outcome alone = run(operation);
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const ProgramSetRow& r) { return r.name == operation.front().name; });
            ASSERT_NE(row, rows.end()) << operation.front().name;
            EXPECT_NEAR(row->seconds, alone.seconds, 1e-3) << operation.front().name;
            EXPECT_EQ(row->errors, alone.errors) << operation.front().name;
            sum += alone.seconds;
        }
        EXPECT_NEAR(together.seconds, sum, 1e-3);
    }
}

}  // namespace
}  // namespace tarn
