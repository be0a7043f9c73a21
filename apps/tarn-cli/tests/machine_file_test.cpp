/*
 * Checks that loading a machine from disk gives the same result as parsing its text directly, and
 * that failures come back in the ConfigResult. Bytes that cannot be read or are not UTF-8 produce
 * an error with an empty path, while text the parser refuses keeps the parser's own error.
 */
#include <gtest/gtest.h>

#include "cli_test_support.hpp"
#include "tarn/cli/machine_file.hpp"
#include "tarn/config/templates.hpp"
#include "tarn/core/unicode.hpp"

namespace tarn::cli {
namespace {

TEST(LoadMachineFile, ReadsATemplateFile) {
    testing::TempDir dir;
    const std::string path = dir.write("m.toml", templates()[0].text);
    const ConfigResult<Machine> machine = load_machine_file(path);
    ASSERT_TRUE(machine.ok()) << machine.error().display();
    // Parsing the same text without a file supplies the expected values, so the test holds
    // whichever template comes first in the list.
    const ConfigResult<Machine> direct = parse_machine(templates()[0].text);
    ASSERT_TRUE(direct.ok());
    EXPECT_EQ(machine->name, direct->name);
    EXPECT_EQ(machine->axes.size(), direct->axes.size());
}

TEST(LoadMachineFile, Failures) {
    testing::TempDir dir;
    const ConfigResult<Machine> missing = load_machine_file(dir.path() + "/none.toml");
    ASSERT_FALSE(missing.ok());
    // An empty path means that no key is at fault. display() then adds nothing to the message, as
    // the comparison below checks.
    EXPECT_EQ(missing.error().path, "");
    EXPECT_EQ(missing.error().message, "無法讀取 " + dir.path() + "/none.toml：No such file or directory");
    EXPECT_EQ(missing.error().display(), missing.error().message);

    const ConfigResult<Machine> folder = load_machine_file(dir.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().message, "無法讀取 " + dir.path() + "：Is a directory");

    const std::string latin1 = dir.write("l.toml", "name = \"M\xE4schine\"\n");
    const ConfigResult<Machine> bad = load_machine_file(latin1);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().path, "");
    EXPECT_EQ(bad.error().message, "無法讀取 " + latin1 + "：檔案不是有效的 UTF-8 文字");

    // A readable file with a syntax problem comes back as the reader's error.
    const std::string broken = dir.write("b.toml", "[[[\n");
    // The displays must be identical, so the loader may not put the file name into a parser error.
    const ConfigResult<Machine> syntax = load_machine_file(broken);
    ASSERT_FALSE(syntax.ok());
    EXPECT_EQ(syntax.error().display(), parse_machine("[[[\n").error().display());
}

TEST(LoadMachineFile, Utf8Check) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("a 直線 \xF0\x9F\x98\x80"));
    // C0 AF would spell '/' in two bytes, ED A0 80 would be U+D800, and E6 announces three bytes
    // of which only two follow here.
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(is_valid_utf8("ab\xE6\xAA"));    // cut off at the end
}

}  // namespace
}  // namespace tarn::cli
