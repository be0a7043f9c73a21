#pragma once
// The command handler: the one native entry point of the desktop pages. The
// shell hands it every named command call (a name and the argument object as
// JSON text) on its command thread; the handler recognises the name, reads the
// arguments by key, runs the command against the AppState's Session and
// answers with a JSON value, raw bytes or one rejection text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarn/desktop/json_text.hpp"
#include "tarn/desktop/rejection.hpp"

namespace tarn::desktop {

class AppState;  // tarn/desktop/app_state.hpp

// What a command answers: a JSON value written out ("null" for commands
// that return nothing), the raw bytes of a binary reply, or a rejection. A
// value that cannot be written (text that is not UTF-8) is the rejection
// with the writer's message.
using Reply = std::variant<JsonText, std::vector<std::uint8_t>, Rejection>;

// The names of the commands, compared exactly (case-sensitive).
bool is_command(std::string_view name);

// Whether the command writes a file of the user's (save_report): the end of
// the process waits for it.
bool writes_a_file(std::string_view name);

// Handles one call. Nothing when the name is not a command (the shell then
// rejects it with unknown_command_text). Otherwise the arguments are read in
// the command's order (the first missing or wrong one rejects the call
// before anything else happens), the body runs, and its answer comes back.
std::optional<Reply> invoke_handler(AppState& state, std::string_view name, std::string_view args_json);

// "不認得的指令「{name}」"
std::string unknown_command_text(std::string_view name);

// Runs a command body. An exception that escapes it becomes a rejection: the
// broken-lock text when the body held the lock while it was thrown (the
// guard has then marked the lock broken), else a text naming the command and
// the fault. The process goes on either way.
Reply run_body(AppState& state, std::string_view name, const std::function<Reply(AppState&)>& body);

}  // namespace tarn::desktop
