#pragma once
// Sets of program files that must time exactly like the one program they
// stand for, made from the bundled web samples: each sample cut at plain
// stretches of motion into a main program and subprogram files, in its own
// dialect and call forms, with and without the end words, its main ending in
// each of the ways a user writes it, the files in any order, some with a
// byte-order mark or CR LF line ends; and operations jobs of two or three
// samples of mixed dialects, some sharing a subprogram file. The engine's
// set run, the console, the WebAssembly export layer and the desktop command
// handler all run the same sets.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/core/syntax_options.hpp"
#include "tarn/test/source_file.hpp"

namespace tarn::test {

struct SetSample {
    std::string name;
    std::string text;
    ControllerFamily family;
};

// The 20 web samples: Fanuc (.nc), Siemens (.mpf) and HEIDENHAIN (.h).
inline std::vector<SetSample> load_set_samples() {
    std::vector<SetSample> samples;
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
            std::string text = source_file(std::string("web/samples/") + kind.folder + name + kind.extension);
            if (text.empty()) continue;
            samples.push_back(SetSample{std::string(name) + kind.extension, std::move(text), kind.family});
        }
    }
    return samples;
}

inline std::vector<std::string> set_lines_of(const std::string& text) {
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

inline std::string upper_case(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Calls `each` with the words of a line between white space (as a stream in
// the classic locale reads them) and their index, in place, until it
// answers false; answers how many it accepted. No stream or string is made
// for each line: the cutters call this for every line of every sample.
template <typename Each>
std::size_t for_each_word(std::string_view line, Each each) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    std::size_t count = 0;
    for (std::size_t at = line.find_first_not_of(kSpace); at != std::string_view::npos; ++count) {
        const std::size_t end = std::min(line.find_first_of(kSpace, at), line.size());
        if (!each(line.substr(at, end - at), count)) break;
        at = line.find_first_not_of(kSpace, end);
    }
    return count;
}

inline std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    for_each_word(line, [&](std::string_view w, std::size_t) {
        words.emplace_back(w);
        return true;
    });
    return words;
}

// A line of plain motion that runs the same in a subprogram as in place: a
// straight or circular move with addresses only, no label, no jump target
// of a text that jumps, nothing that looks at its neighbours.
inline bool plain_line(const std::string& raw, ControllerFamily family, bool jumps) {
    if (raw.find_first_of("#=[$\":,*;()") != std::string::npos) return false;
    // Read in place, upper-cased letter by letter (the cutters ask this of
    // every line of every sample, many times over).
    const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    const auto is = [&](std::string_view word, std::string_view upper_word) {
        if (word.size() != upper_word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (upper(word[i]) != upper_word[i]) return false;
        }
        return true;
    };
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    const auto word_fits = [&](std::string_view w, std::size_t index) {
        if (family == ControllerFamily::Heidenhain) {
            // A block number, then L, C or CC with axis words.
            if (index == 0) return std::all_of(w.begin(), w.end(), digit);
            if (index == 1) return is(w, "L") || is(w, "C") || is(w, "CC");
            return is(w, "R0") || is(w, "FMAX") || is(w, "DR+") || is(w, "DR-") ||
                   (std::string_view("XYZIJKF").find(upper(w[0])) != std::string_view::npos && w.size() > 1 &&
                    (digit(w[1]) || w[1] == '+' || w[1] == '-' || w[1] == '.'));
        }
        const char letter = upper(w[0]);
        if (std::string_view("NGXYZIJKF").find(letter) == std::string_view::npos || w.size() < 2) return false;
        const std::string_view value = w.substr(1);
        if (!std::all_of(value.begin(), value.end(), [&](char c) { return digit(c) || c == '.' || c == '-' || c == '+'; })) {
            return false;
        }
        if (letter == 'N' && jumps) return false;
        if (letter == 'G' && value != "0" && value != "00" && value != "1" && value != "01" && value != "2" &&
            value != "02" && value != "3" && value != "03") {
            return false;
        }
        return true;
    };
    bool fits = true;
    const std::size_t words = for_each_word(raw, [&](std::string_view w, std::size_t index) {
        return fits = word_fits(w, index);
    });
    return fits && (family == ControllerFamily::Heidenhain ? words >= 3 : words > 0);
}

struct Piece {
    std::string name;
    std::string text;
    std::string call;  // a subprogram file: the block that calls it
};

// How a sample's main program ends: as written (M30, and END PGM under
// HEIDENHAIN), with M02 / M2 instead of M30, under HEIDENHAIN with END PGM
// alone, without its end words at all, or as written with blocks after its
// end (after END PGM under HEIDENHAIN), which never run.
enum class MainEnd { AsWritten = 0, M02 = 1, M2OrEndPgmAlone = 2, NoEndWord = 3, TextAfterEnd = 4 };
inline constexpr int kMainEnds = 5;

// The sample's text with its main program ended the chosen way; the same
// text is the uncut program and the one cut into files.
inline std::string with_main_end(const SetSample& sample, MainEnd end) {
    if (end == MainEnd::AsWritten) return sample.text;
    if (end == MainEnd::TextAfterEnd) {
        if (sample.family == ControllerFamily::Heidenhain) return sample.text + "900 L X+0 Y+0 FMAX\n901 L Z+50 FMAX\n";
        return sample.text + "G0 X0 Y0\nG0 Z50\n";
    }
    std::vector<std::string> lines = set_lines_of(sample.text);
    if (end == MainEnd::NoEndWord) {
        // Every M30 word, and under HEIDENHAIN the END PGM line, left out; a
        // line with nothing else left goes.
        for (std::size_t i = lines.size(); i-- > 0;) {
            const std::string upper = upper_case(lines[i]);
            if (sample.family == ControllerFamily::Heidenhain && upper.find("END PGM") != std::string::npos) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            std::vector<std::string> words = words_of(upper);
            const auto m30 = std::find(words.begin(), words.end(), "M30");
            if (m30 == words.end()) continue;
            words.erase(m30);
            const bool numbered = !words.empty() && (words[0][0] == 'N' || std::isdigit(static_cast<unsigned char>(words[0][0])));
            if (words.empty() || (numbered && words.size() == 1)) {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                const std::size_t at = upper.find("M30");
                lines[i].erase(at, 3);
            }
        }
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
    for (std::size_t i = lines.size(); i-- > 0;) {
        const std::vector<std::string> words = words_of(upper_case(lines[i]));
        const auto m30 = std::find(words.begin(), words.end(), "M30");
        if (m30 == words.end()) continue;
        if (sample.family == ControllerFamily::Heidenhain && end == MainEnd::M2OrEndPgmAlone && words.size() == 2) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            const std::size_t at = upper_case(lines[i]).find("M30");
            lines[i].replace(at, 3, end == MainEnd::M02 ? "M02" : "M2");
        }
        break;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// How one cut set is made.
struct CutChoice {
    int call_form = 0;  // per dialect: which way the main calls
    int name_form = 0;  // per dialect: how a subprogram file is named
    bool end_words = true;
    std::size_t pieces = 1;
    std::size_t tag = 0;  // keeps names apart between samples of one job
    // The first subprogram file ends the program (M30 or M02) in place of
    // its return: Fanuc and HEIDENHAIN end the whole run there, Siemens
    // returns.
    bool sub_ends_program = false;
};

// The uncut program of a set whose first subprogram file ends the program:
// under Fanuc and HEIDENHAIN the run ends there, so the main program up to
// that call, the body, the end and the rest, which never runs.
struct EndedAt {
    std::string text;
    bool ended = false;
};

// The text (of a sample of `family`) cut at up to `choice.pieces` stretches
// of plain lines into a main program named `name` and subprogram files; the
// main first.
inline std::vector<Piece> cut(const std::string& name, const std::string& text, ControllerFamily family,
                              const CutChoice& choice, std::mt19937& random, EndedAt* ended_at = nullptr) {
    const std::vector<std::string> lines = set_lines_of(text);
    const bool jumps = upper_case(text).find("GOTO") != std::string::npos;
    // Runs of at least two plain lines, away from the first lines.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 1; i < lines.size();) {
        if (!plain_line(lines[i], family, jumps)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < lines.size() && plain_line(lines[j], family, jumps)) ++j;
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
        const bool ends = choice.sub_ends_program && k == 0;
        const std::string end_word = choice.call_form % 2 == 0 ? "M30" : "M02";
        if (ends && ended_at && family != ControllerFamily::Siemens) {
            // The rest of the program stays, never run.
            ended_at->ended = true;
            ended_at->text = main + body + (family == ControllerFamily::Heidenhain ? "98 " : "") + end_word + "\n";
            for (std::size_t i = to; i < lines.size(); ++i) ended_at->text += lines[i] + "\n";
        }
        Piece sub;
        switch (family) {
            case ControllerFamily::Heidenhain: {
                const std::string program = "SUB" + std::to_string(id);
                sub.name = program + ".H";
                sub.text = "0 BEGIN PGM " + program + " MM\n" + body + (ends ? "98 " + end_word + "\n" : "") +
                           "99 END PGM " + program + " MM\n";
                sub.call = "98 CALL PGM " + sub.name;
                break;
            }
            case ControllerFamily::Siemens: {
                const std::string program = "SUB" + std::to_string(id);
                sub.name = choice.name_form % 2 == 0 ? program + ".SPF" : "_N_" + program + "_SPF";
                const char* returns[] = {"M17\n", "RET\n"};
                // A file named as the control archives it starts with the
                // archive's header, which names the file and takes no time.
                const std::string header =
                    choice.name_form % 2 == 0 ? "" : "%_N_" + program + "_SPF\n;$PATH=/_N_SPF_DIR\n";
                sub.text = header + body + (ends ? end_word + "\n" : choice.end_words ? returns[k % 2] : "");
                const std::string calls[] = {program, "CALL " + program, "PCALL " + program,
                                             "EXTCALL \"" + program + "\"", "EXTCALL (\"" + program + "\")"};
                sub.call = calls[static_cast<std::size_t>(choice.call_form + static_cast<int>(k)) % 5];
                break;
            }
            default: {
                const std::string number = std::to_string(1000 + id);
                sub.name = choice.name_form % 2 == 0 ? "O" + number + ".nc" : "part" + std::to_string(id) + ".nc";
                sub.text = "O" + number + "\n" + body + (ends ? end_word + "\n" : choice.end_words ? "M99\n" : "");
                const std::string calls[] = {"M98 P" + number, "M198 P" + number, "G65 P" + number};
                sub.call = calls[static_cast<std::size_t>(choice.call_form + static_cast<int>(k)) % 3];
                break;
            }
        }
        main += sub.call + "\n";
        subs.push_back(std::move(sub));
    }
    for (; next < lines.size(); ++next) main += lines[next] + "\n";
    std::vector<Piece> out{Piece{name, std::move(main), {}}};
    for (Piece& sub : subs) out.push_back(std::move(sub));
    return out;
}

// A byte-order mark or CR LF line ends on some of the files.
inline void dress(std::vector<Piece>& files, std::mt19937& random) {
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

// A file beside a set that no run reaches: a setup sheet that holds no
// program words, a subprogram file of another controller nobody calls, one
// of another controller with the stem of a subprogram file of the set, or
// one of another controller that the main program calls by a name only it
// holds (the caller's words cannot read it: the call is left out, as in the
// uncut program where no file has that name).
enum class Stray { None = 0, NotAProgram = 1, OtherController = 2, SameStem = 3, CalledOtherController = 4 };
inline constexpr int kStrays = 5;

// The call of the stray file of another controller, in the main program's
// words: none under Fanuc, whose numbered calls reach no named file.
inline std::string stray_call(ControllerFamily family) {
    if (family == ControllerFamily::Siemens) return "POCKET9";
    if (family == ControllerFamily::Heidenhain) return "CALL PGM POCKET9";
    return {};
}

// `text` with `line` after its first line; unchanged when it has none.
inline std::string with_line_after_first(const std::string& text, const std::string& line) {
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) return text;
    return text.substr(0, end + 1) + line + "\n" + text.substr(end + 1);
}

inline Piece stray_file(Stray kind, ControllerFamily family, const std::vector<Piece>& files) {
    const std::string siemens_body = "G1 X10 Y10 F500\nG1 X20\nM17\n";
    const std::string fanuc_body = "O9001\nG1 X10 Y10 F500\nG1 X20\nM99\n";
    if (kind == Stray::NotAProgram) {
        return Piece{"setup.txt",
                     "Setup sheet\nClamp the part in the vise, soft jaws.\nZero: top left corner of the stock.\n"
                     "Tools: see the tool list.\n",
                     {}};
    }
    if (kind == Stray::CalledOtherController) {
        if (family == ControllerFamily::Siemens) {
            return Piece{"POCKET9.H", "BEGIN PGM POCKET9 MM\nL X+10 Y+10 F500\nL X+20\nEND PGM POCKET9 MM\n", {}};
        }
        return Piece{"POCKET9.SPF", siemens_body, {}};
    }
    if (kind == Stray::OtherController) {
        if (family == ControllerFamily::Fanuc) return Piece{"POCKET9.SPF", siemens_body, {}};
        return Piece{"O9001.nc", fanuc_body, {}};
    }
    // The stem of the first subprogram file, with another controller's
    // extension.
    const auto sub = std::find_if(files.begin(), files.end(), [](const Piece& p) { return !p.call.empty(); });
    std::string stem = sub->name.substr(0, sub->name.find('.'));
    if (stem.starts_with("_N_")) stem = stem.substr(3, stem.size() - 7);
    if (family == ControllerFamily::Siemens) return Piece{stem + ".nc", "G1 X5 Y5 F300\nM99\n", {}};
    return Piece{stem + ".SPF", "G1 X5 Y5 F300\nM17\n", {}};
}

// One sample cut into files: `whole` is the uncut program (its main ended
// the chosen way), `files` the set in the order given, the main among them.
struct CutSet {
    const SetSample* sample = nullptr;
    Piece whole;
    std::vector<Piece> files;
    std::string label;  // the files, for failure messages
};

inline std::string describe_files(const std::vector<Piece>& files) {
    std::string s;
    for (const Piece& file : files) s += file.name + " ";
    return s;
}

// How a sample is cut: the call form, the file names, the end words and
// the number of pieces, drawn in that order.
inline CutChoice random_cut_choice(std::mt19937& random) {
    CutChoice choice;
    choice.call_form = static_cast<int>(random() % 5);
    choice.name_form = static_cast<int>(random() % 2);
    choice.end_words = random() % 2 == 0;
    choice.pieces = 1 + random() % 3;
    return choice;
}

// Whether a finding of a cut set's run is one its whole also has: the whole
// alone finds every program a cut set finds, except the file of the set
// written for another controller, whose call only a set can name as such.
inline bool whole_has_finding(const std::set<std::string>& whole_codes, const std::string& code) {
    return code == "macro.program-other-controller" || whole_codes.count(code) > 0;
}

// `per_sample` cut sets of every sample, made from `seed`; a sample with no
// stretch to cut gives fewer.
inline std::vector<CutSet> cut_sets(const std::vector<SetSample>& samples, unsigned seed, int per_sample) {
    std::mt19937 random(seed);
    std::vector<CutSet> sets;
    for (const SetSample& sample : samples) {
        for (int variant = 0; variant < per_sample; ++variant) {
            CutChoice choice = random_cut_choice(random);
            choice.sub_ends_program = random() % 5 == 0;
            const MainEnd end = static_cast<MainEnd>(random() % kMainEnds);
            Stray stray = static_cast<Stray>(random() % kStrays);
            CutSet set;
            set.sample = &sample;
            set.whole = Piece{sample.name, with_main_end(sample, end), {}};
            EndedAt ended;
            set.files = cut(sample.name, set.whole.text, sample.family, choice, random, &ended);
            if (set.files.size() < 2) continue;
            if (ended.ended) set.whole.text = ended.text;
            // A program file nobody calls is an operation of its own unless
            // the main program ends (or calls every file through a variable).
            const bool roots_clear =
                end != MainEnd::NoEndWord && upper_case(set.whole.text).find("P#") == std::string::npos;
            if (stray != Stray::NotAProgram && !roots_clear) stray = Stray::None;
            if (stray == Stray::CalledOtherController) {
                // The main program calls it, in the set as in the whole.
                const auto main = std::find_if(set.files.begin(), set.files.end(),
                                               [&](const Piece& p) { return p.name == sample.name; });
                const std::string call = stray_call(sample.family);
                if (call.empty() || main == set.files.end()) {
                    stray = Stray::OtherController;
                } else {
                    main->text = with_line_after_first(main->text, call);
                    set.whole.text = with_line_after_first(set.whole.text, call);
                }
            }
            if (stray != Stray::None) set.files.push_back(stray_file(stray, sample.family, set.files));
            std::shuffle(set.files.begin(), set.files.end(), random);
            dress(set.files, random);
            set.label = describe_files(set.files);
            sets.push_back(std::move(set));
        }
    }
    return sets;
}

// A job whose subprograms jump to labels that the main program also has:
// `clashing` is the job as a shop library writes it (every program ends at
// the same end label, loops at the same loop label), `unique` the same job
// with every subprogram label its own, which must time alike. The jumps:
// Fanuc GOTO to N numbers; Siemens GOTOB or GOTO back and GOTOF forward;
// HEIDENHAIN FN 12 and FN 9 to labels and CALL LBL of a section.
// `single_file` puts the subprograms after the main program in its file
// (Fanuc O sections, Siemens PROCs), where only the O block or the PROC
// header divides them.
struct LabelSet {
    const SetSample* sample = nullptr;
    std::vector<Piece> clashing;
    std::vector<Piece> unique;
    bool single_file = false;
    std::string label;
};

// The labels one subprogram jumps to: a loop label, an end label and (for
// HEIDENHAIN) the label of a section it calls.
struct JumpLabels {
    std::string loop;
    std::string end;
    std::string section;
};

// True when `text` has the word `word` (a label or N number) standing
// alone: not part of a longer word or number.
inline bool has_word(const std::string& text, const std::string& word) {
    const std::string upper = upper_case(text);
    const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    for (std::size_t at = upper.find(word); at != std::string::npos; at = upper.find(word, at + 1)) {
        const bool before = at > 0 && part(upper[at - 1]);
        const bool after = at + word.size() < upper.size() && part(upper[at + word.size()]);
        if (!before && !after) return true;
    }
    return false;
}

// The plain lines a subprogram made by `cut` runs, without its header and
// end words.
inline std::string sub_body(const Piece& sub, ControllerFamily family) {
    std::vector<std::string> lines = set_lines_of(sub.text);
    if (family != ControllerFamily::Siemens && !lines.empty()) lines.erase(lines.begin());  // O number, BEGIN PGM
    if (!lines.empty()) {
        const std::string last = upper_case(lines.back());
        const bool end = last == "M99" || last == "M17" || last == "RET" || last.find("END PGM") != std::string::npos;
        if (end) lines.pop_back();
    }
    std::string body;
    for (const std::string& line : lines) body += line + "\n";
    return body;
}

// A subprogram that runs `body` twice through a backward jump to
// `labels.loop`, then (HEIDENHAIN) calls the section at `labels.section`,
// and jumps forward over a block to `labels.end`, where it ends. `k`
// varies the jump forms.
inline std::string jumping_sub(const Piece& sub, ControllerFamily family, const JumpLabels& labels, std::size_t k,
                               bool end_words) {
    const std::string body = sub_body(sub, family);
    switch (family) {
        case ControllerFamily::Heidenhain: {
            const std::string program = sub.name.substr(0, sub.name.find('.'));
            return "0 BEGIN PGM " + program + " MM\n1 Q90 = 0\n2 LBL " + labels.loop + "\n" + body +
                   "3 Q90 = Q90 + 1\n4 FN 12: IF +Q90 LT +2 GOTO LBL " + labels.loop + "\n5 CALL LBL " +
                   labels.section + "\n6 FN 9: IF +0 EQU +0 GOTO LBL " + labels.end + "\n7 L X+999 FMAX\n8 LBL " +
                   labels.section + "\n" + set_lines_of(body).front() + "\n9 LBL 0\n10 LBL " + labels.end +
                   "\n99 END PGM " + program + " MM\n";
        }
        case ControllerFamily::Siemens: {
            const char* back = k % 2 == 0 ? "GOTOB " : "GOTO ";
            const char* ends[] = {"M17\n", "RET\n"};
            return "R90=0\n" + labels.loop + ":\n" + body + "R90=R90+1\nIF R90<2 " + back + labels.loop + "\nGOTOF " +
                   labels.end + "\nG4 F9\n" + labels.end + ":\n" + (end_words ? ends[k % 2] : "");
        }
        default: {
            const std::string number = sub.text.substr(1, sub.text.find('\n') - 1);
            return "O" + number + "\n#149=0\nN" + labels.loop + "\n" + body + "#149=#149+1\nIF[#149 LT 2]GOTO" +
                   labels.loop + "\nGOTO" + labels.end + "\nG04 X9.\nN" + labels.end + "\n" + (end_words ? "M99\n" : "");
        }
    }
}

// The main program with the clashing labels written in it: the loop label
// before its first call, the end label before its last line.
inline std::string main_with_labels(const std::string& text, ControllerFamily family, const JumpLabels& labels,
                                    const std::string& first_call) {
    std::vector<std::string> lines = set_lines_of(text);
    const auto label_line = [&](const std::string& label) {
        if (family == ControllerFamily::Heidenhain) return "1 LBL " + label;
        if (family == ControllerFamily::Siemens) return label + ":";
        return "N" + label;
    };
    std::size_t last = lines.size();
    while (last > 0 && (upper_case(lines[last - 1]).find_first_not_of(" \t\r%") == std::string::npos)) --last;
    if (last > 0) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last - 1), label_line(labels.end));
    const auto call = std::find(lines.begin(), lines.end(), first_call);
    if (call != lines.end()) lines.insert(call, label_line(labels.loop));
    if (family == ControllerFamily::Heidenhain) {
        // The section label too, as its own section of the main.
        lines.insert(lines.begin() + 1, label_line(labels.section));
        lines.insert(lines.begin() + 2, "1 LBL 0");
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// The main program with its subprograms after it in one file: Fanuc O
// sections after the main's M30 (M198 calls become M98), Siemens PROCs.
inline Piece one_file(const std::vector<Piece>& files, ControllerFamily family) {
    std::vector<std::string> lines = set_lines_of(files.front().text);
    while (!lines.empty() && upper_case(lines.back()).find_first_not_of(" \t\r%") == std::string::npos) lines.pop_back();
    std::string text;
    for (std::string& line : lines) {
        if (family == ControllerFamily::Fanuc && line.rfind("M198 P", 0) == 0) line.replace(0, 4, "M98");
        text += line + "\n";
    }
    for (std::size_t i = 1; i < files.size(); ++i) {
        std::string sub = files[i].text;
        if (family == ControllerFamily::Siemens) {
            std::string name = files[i].name.substr(0, files[i].name.find('.'));
            if (name.starts_with("_N_")) name = name.substr(3, name.size() - 7);
            const std::string end = upper_case(set_lines_of(sub).back());
            text += "PROC " + name + "\n" + sub + (end == "M17" || end == "RET" ? "" : "M17\n");
        } else {
            const std::string end = upper_case(set_lines_of(sub).back());
            text += sub + (end == "M99" ? "" : "M99\n");
        }
    }
    if (family == ControllerFamily::Fanuc) text += "%\n";
    return Piece{files.front().name, std::move(text), {}};
}

// A number or label like `base`, written nowhere in `files` and not among
// `taken`, which it joins.
inline std::string unused_label(const std::vector<Piece>& files, ControllerFamily family, int base,
                                std::set<std::string>& taken) {
    for (int n = base;; ++n) {
        const std::string label = family == ControllerFamily::Siemens ? "MARK" + std::to_string(n) : std::to_string(n);
        const std::string word = family == ControllerFamily::Fanuc ? "N" + label : label;
        bool used = taken.count(label) != 0;
        for (const Piece& file : files) used = used || has_word(file.text, word);
        if (used) continue;
        taken.insert(label);
        return label;
    }
}

// `per_sample` label sets of every sample of `family` (all samples when
// None), made from `seed`: every other one in one file where the dialect
// has O sections or PROCs.
inline std::vector<LabelSet> label_sets(const std::vector<SetSample>& samples, unsigned seed, int per_sample) {
    std::mt19937 random(seed);
    std::vector<LabelSet> sets;
    for (const SetSample& sample : samples) {
        for (int variant = 0; variant < per_sample; ++variant) {
            CutChoice choice = random_cut_choice(random);
            const std::vector<Piece> cut_files = cut(sample.name, sample.text, sample.family, choice, random);
            if (cut_files.size() < 2) continue;
            const ControllerFamily family = sample.family;
            JumpLabels clash;
            if (family == ControllerFamily::Siemens) {
                clash = JumpLabels{"LOOP1", "ENDE", ""};
            } else if (family == ControllerFamily::Heidenhain) {
                clash = JumpLabels{"1", "99", "2"};
            } else {
                clash = JumpLabels{"0001", "9999", ""};
            }
            LabelSet set;
            set.sample = &sample;
            set.single_file = family != ControllerFamily::Heidenhain && variant % 2 == 1;
            const std::string main = main_with_labels(cut_files.front().text, family, clash, cut_files[1].call);
            set.clashing.push_back(Piece{sample.name, main, {}});
            set.unique.push_back(Piece{sample.name, main, {}});
            std::set<std::string> taken;
            for (std::size_t k = 1; k < cut_files.size(); ++k) {
                const Piece& sub = cut_files[k];
                set.clashing.push_back(Piece{sub.name, jumping_sub(sub, family, clash, k, choice.end_words), sub.call});
                JumpLabels own;
                own.loop = unused_label(cut_files, family, 700, taken);
                own.end = unused_label(cut_files, family, 700, taken);
                own.section = unused_label(cut_files, family, 700, taken);
                set.unique.push_back(Piece{sub.name, jumping_sub(sub, family, own, k, choice.end_words), sub.call});
            }
            if (set.single_file) {
                set.clashing = {one_file(set.clashing, family)};
                set.unique = {one_file(set.unique, family)};
            } else {
                std::shuffle(set.clashing.begin(), set.clashing.end(), random);
                std::shuffle(set.unique.begin(), set.unique.end(), random);
            }
            set.label = describe_files(set.clashing) + (set.single_file ? "(one file)" : "");
            sets.push_back(std::move(set));
        }
    }
    return sets;
}

// An operations job: each operation with the files it calls (its main
// first), and every file of the job once, in the order given.
struct OperationsJob {
    std::vector<std::vector<Piece>> operations;
    std::vector<Piece> files;
    std::string label;
    bool shares = false;  // two operations call one subprogram file
};

// Calls `sub` from a plain line of `main` (a main program of `family`).
inline void call_from(Piece& main, const Piece& sub, ControllerFamily family, std::mt19937& random) {
    const std::vector<std::string> lines = set_lines_of(main.text);
    const bool jumps = upper_case(main.text).find("GOTO") != std::string::npos;
    std::vector<std::size_t> spots;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (plain_line(lines[i], family, jumps)) spots.push_back(i);
    }
    const std::size_t after = spots.empty() ? 0 : spots[random() % spots.size()];
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + "\n";
        if (i == after) text += sub.call + "\n";
    }
    main.text = std::move(text);
}

// `count` jobs of two or three small samples of mixed dialects; in every
// other job two operations of one dialect share a subprogram file.
inline std::vector<OperationsJob> operations_jobs(const std::vector<SetSample>& samples, unsigned seed, int count) {
    std::mt19937 random(seed);
    std::vector<OperationsJob> jobs;
    for (int job = 0; job < count; ++job) {
        const bool share = job % 2 == 0;
        std::vector<const SetSample*> chosen;
        std::set<ControllerFamily> families;
        std::set<const SetSample*> taken;
        while (chosen.size() < static_cast<std::size_t>(2 + job % 2)) {
            const SetSample& s = samples[random() % samples.size()];
            if (s.text.size() > 20000 || taken.count(&s)) continue;
            // The second of a sharing job is of the first one's dialect, the
            // others of their own.
            const bool same = share && chosen.size() == 1;
            if (same ? s.family != chosen.front()->family : families.count(s.family) != 0) continue;
            families.insert(s.family);
            taken.insert(&s);
            chosen.push_back(&s);
        }
        OperationsJob out;
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            CutChoice choice;
            choice.call_form = static_cast<int>(random() % 5);
            choice.name_form = static_cast<int>(random() % 2);
            choice.end_words = random() % 2 == 0;
            choice.pieces = 1 + random() % 2;
            choice.tag = k + 1;
            out.operations.push_back(cut(chosen[k]->name, chosen[k]->text, chosen[k]->family, choice, random));
        }
        for (const std::vector<Piece>& operation : out.operations) {
            out.files.insert(out.files.end(), operation.begin(), operation.end());
        }
        // The first operation's first subprogram file is called by the second too.
        if (share && out.operations[0].size() > 1) {
            const Piece& shared = out.operations[0][1];
            call_from(out.operations[1].front(), shared, chosen[1]->family, random);
            out.operations[1].push_back(shared);
            out.files[out.operations[0].size()].text = out.operations[1].front().text;
            out.shares = true;
        }
        std::shuffle(out.files.begin(), out.files.end(), random);
        out.label = describe_files(out.files);
        jobs.push_back(std::move(out));
    }
    return jobs;
}

// The sets cut from samples of at most `max_bytes`: the front ends run the
// small ones, whose runs are quick.
inline std::vector<CutSet> small_sets(const std::vector<CutSet>& sets, std::size_t max_bytes) {
    std::vector<CutSet> out;
    for (const CutSet& set : sets) {
        if (set.sample->text.size() <= max_bytes) out.push_back(set);
    }
    return out;
}

// `count` of `items`, chosen by `seed`, in their order: the front ends run a
// few of the sets the engine runs all of.
template <typename T>
std::vector<T> subsample(const std::vector<T>& items, std::size_t count, unsigned seed) {
    std::vector<std::size_t> at(items.size());
    for (std::size_t i = 0; i < at.size(); ++i) at[i] = i;
    std::mt19937 random(seed);
    std::shuffle(at.begin(), at.end(), random);
    at.resize(std::min(count, at.size()));
    std::sort(at.begin(), at.end());
    std::vector<T> out;
    for (const std::size_t i : at) out.push_back(items[i]);
    return out;
}

// The sanitizer build looks for faults of memory and undefined behaviour,
// which a few sets of each dialect find as well as all of them: there the
// sweeps run fewer sets (the optimised build runs them whole).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized_build = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif
#else
inline constexpr bool sanitized_build = false;
#endif

// The engine's cuts of each sample, and how many sets each front end runs.
inline constexpr int engine_cuts_per_sample = sanitized_build ? 3 : 8;
inline constexpr std::size_t front_end_set_count = sanitized_build ? 6 : 16;

// The sets every front end runs: 16 of the small samples' cuts, chosen by
// `seed` (the engine runs them all); in the sanitizer build the first two of
// each dialect among them.
inline std::vector<CutSet> front_end_sets(const std::vector<SetSample>& samples, unsigned seed) {
    std::vector<CutSet> chosen = subsample(small_sets(cut_sets(samples, 20261215, 8), 20000), 16, seed);
    if (!sanitized_build) return chosen;
    std::vector<CutSet> few;
    std::map<ControllerFamily, int> taken;
    for (const CutSet& set : chosen) {
        if (taken[set.sample->family]++ < 2) few.push_back(set);
    }
    return few;
}

// The front ends read files: each file of a set written into `folder`, and
// their paths in order.
inline std::vector<std::string> write_set(const std::string& folder, const std::vector<Piece>& files) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (const Piece& file : files) {
        const std::string path = folder + "/" + file.name;
        std::ofstream(path, std::ios::binary) << file.text;
        paths.push_back(path);
    }
    return paths;
}

// Names one file of the k-th set once more among `paths`: by the same path,
// through "./" or through a link made beside it, or a called file as a link
// to its target named too, by k, at a place that moves with k and `stride`.
// The spelling used.
inline std::string name_again(std::vector<std::string>& paths, const std::string& folder,
                              const std::vector<Piece>& files, std::size_t k, std::size_t stride) {
    // Every fourth set: a subprogram file the main program calls by its
    // name is a link to a file of another name, both named, the link first
    // or last.
    const auto sub = std::find_if(files.begin(), files.end(), [](const Piece& p) { return !p.call.empty(); });
    if (k % 4 == 3 && sub != files.end()) {
        const std::size_t at = static_cast<std::size_t>(sub - files.begin());
        const std::string target = folder + "/v3-" + sub->name;
        std::filesystem::rename(paths[at], target);
        std::filesystem::create_symlink("v3-" + sub->name, paths[at]);
        if (k % 8 == 3) {
            paths.push_back(target);
        } else {
            paths.insert(paths.begin(), target);
        }
        return target;
    }
    const std::size_t again = k % paths.size();
    std::string spelling = paths[again];
    if (k % 3 == 1) spelling = folder + "/./" + files[again].name;
    if (k % 3 == 2) {
        spelling = folder + "/link-" + files[again].name;
        std::filesystem::create_symlink(paths[again], spelling);
    }
    paths.insert(paths.begin() + static_cast<std::ptrdiff_t>((k * stride) % (paths.size() + 1)), spelling);
    return spelling;
}

}  // namespace tarn::test
