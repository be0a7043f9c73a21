#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tarn/cli/format.hpp"
#include "tarn/cli/options.hpp"

namespace tarn::cli {
namespace {

TEST(OptionValue, FirstOccurrenceAndItsNextWord) {
    const struct {
        std::vector<std::string> words;
        const char* name;
        std::optional<std::string> expected;
    } cases[] = {
        {{"lex", "--dialect", "siemens", "a.nc"}, "--dialect", "siemens"},   // first after the command
        {{"lex", "a.nc", "--dialect", "heidenhain"}, "--dialect", "heidenhain"},  // last pair
        {{"lex", "a.nc", "--dialect"}, "--dialect", std::nullopt},           // last word: absent
        {{"estimate", "--html", "--xlsx", "out.xlsx"}, "--html", "--xlsx"},  // a value may begin with "--"
        {{"estimate", "--html", "--xlsx", "out.xlsx"}, "--xlsx", "out.xlsx"},
        {{"estimate", "--machine", "a.toml", "--machine", "b.toml"}, "--machine", "a.toml"},
        {{"estimate", "p.nc", "--cam"}, "--cam", std::nullopt},
        {{"estimate", "--machine=a.toml"}, "--machine", std::nullopt},     // never merged
        {{"estimate", "--Machine", "a.toml"}, "--machine", std::nullopt},  // case-sensitive
        {{"--machine", "a.toml"}, "--machine", std::nullopt},              // the command word is no option
        {{"estimate", "--dialect", ""}, "--dialect", ""},                  // an empty word is a value
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& w : c.words) trace += w + " ";
        SCOPED_TRACE(trace + "| " + c.name);
        EXPECT_EQ(option_value(c.words, c.name), c.expected);
    }
}

TEST(OptionTakesValue, ExactlyTheListedNames) {
    const char* names[] = {"--in",      "--cam",     "--job",      "--csv",      "--ext",     "--out",
                           "--html",    "--xlsx",    "--date",     "--note",     "--hide",    "--lang",
                           "--probe",   "--times",   "--author",   "--travel",   "--machine", "--company",
                           "--dialect", "--customer", "--html-dir", "--interval", "--controller"};
    for (const char* name : names) EXPECT_TRUE(option_takes_value(name)) << name;
    for (const char* word : {"--p2a", "--tsv", "--matrix", "--report", "-in", "in", "--HTML", "--html=", ""}) {
        EXPECT_FALSE(option_takes_value(word)) << word;
    }
}

TEST(Format, NumbersThroughTheEngineHelpers) {
    EXPECT_EQ(num(30000.0), "30000");
    EXPECT_EQ(num(0.06), "0.06");
    EXPECT_EQ(num(-2.25), "-2.25");
    EXPECT_EQ(num(1e21), "1000000000000000000000");
    EXPECT_EQ(fixed(1.5, 3), "1.500");
    EXPECT_EQ(fixed(2.0, 1), "2.0");
}

TEST(Format, PaddingCountsScalarValues) {
    EXPECT_EQ(pad_right("ab", 4), "ab  ");
    EXPECT_EQ(pad_left("ab", 4), "  ab");
    EXPECT_EQ(pad_right("直線", 6), "直線    ");  // two characters, not six bytes
    EXPECT_EQ(pad_left("旋轉", 3), " 旋轉");
    EXPECT_EQ(pad_right("longer", 3), "longer");  // never cut
    EXPECT_EQ(pad_left("12345", 4), "12345");
}

TEST(Format, FillReplacesPlaceholdersInOrder) {
    EXPECT_EQ(fill("無法讀取 {}：{}", {"a.nc", "No such file"}), "無法讀取 a.nc：No such file");
    EXPECT_EQ(fill("{} and {}", {"one"}), "one and {}");
    EXPECT_EQ(fill("{}", {"{}"}), "{}");  // a value is never filled again
}

TEST(Format, DisplayTextReplacesInvalidUtf8) {
    EXPECT_EQ(display_text("ok 檔"), "ok 檔");
    EXPECT_EQ(display_text(std::string("a\xff" "b", 3)), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(display_text(std::string("\xe6\xaa", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut-off sequence, byte by byte
}

TEST(Format, TerminalNamesHaveNoControlCharacters) {
    struct Case {
        std::string_view name;
        std::string_view shown;
    };
    const Case cases[] = {
        {"ok 檔.nc", "ok 檔.nc"},
        {"\x1B[2J\x1B[31mred.nc", "\uFFFD[2J\uFFFD[31mred.nc"},  // clear the screen, colour red
        {"a\tb\rc\nd.nc", "a\uFFFDb\uFFFDc\uFFFDd.nc"},
        {"del\x7F.nc", "del\uFFFD.nc"},
        {"csi\xC2\x9B" "2J.nc", "csi\uFFFD2J.nc"},  // the one-character C1 form of ESC [
        {"nbsp\xC2\xA0.nc", "nbsp\xC2\xA0.nc"},
        {std::string_view("bad\xFF.nc"), "bad\uFFFD.nc"},
        // Direction controls: "txt.nc" read backwards would pass for another name.
        {"a\u202Ecn.txt", "a\uFFFDcn.txt"},
        {"\u200E\u200F\u061C.nc", "\uFFFD\uFFFD\uFFFD.nc"},
        {"\u202A\u202B\u202C\u202D", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\u2066\u2067\u2068\u2069", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        // Their neighbours stay: the zero-width joiner, an Arabic semicolon.
        {"\u200D\u061B\u2065", "\u200D\u061B\u2065"},
    };
    for (const Case& c : cases) EXPECT_EQ(terminal_name(c.name), c.shown) << c.name;
}

TEST(Format, Quoting) {
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\t\r\n\0", 4), "\"\\t\\r\\n\\0\""},
        {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},
        {"\xC2\x85", "\"\\u{85}\""},                     // C1 control
        {"a\xE2\x80\x8B" "b", "\"a\\u{200b}b\""},      // zero-width space
        {"\xEF\xBB\xBF", "\"\\u{feff}\""},               // byte-order mark inside text
        {"\xC2\xAD\xE2\x81\xA4\xE2\x80\xAE", "\"\\u{ad}\\u{2064}\\u{202e}\""},
        {"註解 ＸＹ", "\"註解 ＸＹ\""},                     // printable wide text unchanged
        {"\xE2\x80\x8A", "\"\xE2\x80\x8A\""},            // hair space is printable
        {std::string("\xff", 1), "\"\xEF\xBF\xBD\""},    // invalid byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(quote_text(c.text), c.expected);
    }
}

// What /bin/sh makes of each of `words`, read in one shell.
std::vector<std::string> shell_reads(const std::vector<std::string>& words) {
    std::string command = "printf '%s\\n\\0'";
    for (const std::string& word : words) command += " " + word;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    std::vector<std::string> read;
    for (std::size_t at = 0, end; (end = out.find(std::string_view("\n\0", 2), at)) != std::string::npos; at = end + 2) {
        read.push_back(out.substr(at, end - at));
    }
    return read;
}

TEST(Format, ShellWordsReadBackAsThePath) {
    // Every piece the shell treats specially, in every place of a name, and
    // names drawn at random from them: the shell reads the word back as the
    // path (with "./" before one that begins with "-").
    const std::vector<std::string> pieces = {
        " ", "'", "\"", "$", "$HOME", "*", "?", "[a]", "{a,b}", "~", "#", "=", "!", "&", ";", "|", "<", ">",
        "(", ")", "`", "\\", "-", "--", "%", "+", ",", ":", "@", "é", "工序 10", "\u3000", "\u00a0", "''",
    };
    std::vector<std::string> names = {"plain.nc", "adv/op 20.nc", "-x.nc", "--html", "./a b.nc", "/tmp/o'1.nc"};
    for (const std::string& piece : pieces) {
        names.push_back(piece + "op.nc");
        names.push_back("op" + piece + "20.nc");
        names.push_back("dir" + piece + "/op.nc" + piece);
    }
    std::mt19937 random(91);
    for (int i = 0; i < 200; ++i) {
        std::string name;
        const int parts = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < parts; ++k) name += pieces[random() % pieces.size()] + (random() % 2 ? "n" : "");
        names.push_back(name);
    }
    std::vector<std::string> words;
    for (const std::string& name : names) words.push_back(shell_word(name));
    const std::vector<std::string> read = shell_reads(words);
    ASSERT_EQ(read.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        EXPECT_EQ(read[i], name.front() == '-' ? "./" + name : name) << words[i];
    }
    // Quotes only where they are needed.
    EXPECT_EQ(shell_word("adv/contour.nc"), "adv/contour.nc");
    EXPECT_EQ(shell_word("工序/蓋板.nc"), "工序/蓋板.nc");
    EXPECT_EQ(shell_word("adv/op 20.nc"), "'adv/op 20.nc'");
    EXPECT_EQ(shell_word("it's.nc"), "'it'\\''s.nc'");
    EXPECT_EQ(shell_word("-x.nc"), "./-x.nc");
    EXPECT_EQ(shell_word(""), "''");
    // A control character is never printed: the name shows U+FFFD instead.
    EXPECT_EQ(shell_word("a\x1b[2Jb.nc"), "'a\xEF\xBF\xBD[2Jb.nc'");
}

}  // namespace
}  // namespace tarn::cli
