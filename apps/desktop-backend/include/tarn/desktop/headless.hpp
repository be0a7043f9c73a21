#pragma once
// The headless report: one NC program estimated with a fresh Session and its
// plain-text report written to a file, without any window.
//
//   tarn-desktop --report <program> [--machine <machine.toml>] [--cam <s>] --out <file>
//
// Status 0 on success (nothing printed), 2 for a missing or unreadable
// option value or an output that names an input (with the usage line), 1 when a file cannot be read, the
// machine file or the file map is rejected, or the report cannot be written.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tarn/core/result.hpp"
#include "tarn/host/atomic_write.hpp"
#include "tarn/desktop/run.hpp"

namespace tarn::desktop {

inline constexpr std::string_view kUsageLine =
    "用法：tarn-desktop --report <程式> [--machine <設定.toml>] [--cam <秒>] --out <輸出檔>";

// The value of an option: the argument after its FIRST occurrence, whatever
// it looks like. Nothing when the option is absent or that occurrence is the
// last argument; later occurrences are never consulted.
std::optional<std::string_view> option_value(std::span<const std::string> args, std::string_view name);

// A number of seconds as typed: an optional sign, digits with an optional
// fraction and exponent, or the words for infinity and not-a-number in any
// case ("inf", "infinity", "nan"). Nothing when the text is none of these.
std::optional<double> parse_seconds(std::string_view text);

// The whole file decoded as UTF-8 (each ill-formed sequence one U+FFFD, a
// byte-order mark kept), or "讀不到 {path}：{reason}".
Result<std::string> read_text_file(std::string_view path);

// The last normal component of the path, with U+FFFD for bytes that are not
// UTF-8; the whole path (so decoded) when it has none, as for "/" or "a/..".
std::string program_name_of(std::string_view path);

// The headless mode on the whole argument list. An "--out" that names the
// program or the machine file (as a file: links followed) is refused with
// status 2 before anything is read. The report replaces the whole file at
// once; `before_rename` is the atomic write's test hook.
Exit run_headless(std::span<const std::string> args,
                  const host::BeforeRenameHook& before_rename = host::BeforeRenameHook{});

}  // namespace tarn::desktop
