// The desktop's command handler over any sequence of calls: each piece of
// the input (cut at NUL bytes) is one call, its first byte picking the
// command and the rest being the argument object as JSON text, in which
// "@G", "@S" and "@O" stand for a file the user chose, a file the user did
// not choose and the report file the user chose to save to. Whatever the
// arguments (duplicate keys, deep nesting, huge numbers, odd paths), every
// call answers, the state's lock is never left broken, no reply carries a
// byte of the file that was not chosen, and that file is never written.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <variant>

#include "fuzz_target.hpp"
#include "tarn/desktop/app_state.hpp"
#include "tarn/desktop/handler.hpp"

using namespace tarn;
using namespace tarn::desktop;

namespace {

constexpr std::string_view kCommands[] = {
    "init",         "set_controller", "template_toml",      "set_template", "set_machine",
    "clear_machine", "set_file_map",  "inspect",            "scan",         "estimate",
    "estimate_multi", "set_report_options", "set_op_pngs",  "save_report",  "no_such_command",
    "describe_set",
};

constexpr std::string_view kSecretMark = "SECRET7F3A";

struct Files {
    std::string granted;
    std::string secret;
    std::string out;
};

void put(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    ::close(fd);
}

char g_folder[] = "/tmp/tarn-fuzz-desktop-XXXXXX";

// The folder goes when the fuzzing process ends.
void remove_folder() {
    for (const char* name : {"/granted.nc", "/secret.nc", "/out.html"}) ::unlink((std::string(g_folder) + name).c_str());
    ::rmdir(g_folder);
}

// One folder per fuzzing process, made on the first input.
const Files& files() {
    static const Files made = [] {
        if (::mkdtemp(g_folder) == nullptr) std::abort();
        std::atexit(remove_folder);
        const std::string folder(g_folder);
        Files f{folder + "/granted.nc", folder + "/secret.nc", folder + "/out.html"};
        put(f.granted, "G0 X1 Y2\nG1 X10 F500\nM30\n");
        put(f.secret, "(SECRET7F3A)\nG0 X1\nM30\n");
        return f;
    }();
    return made;
}

std::string with_paths(std::string_view json, const Files& f) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] == '@' && i + 1 < json.size()) {
            const char c = json[i + 1];
            const std::string* path = c == 'G' ? &f.granted : c == 'S' ? &f.secret : c == 'O' ? &f.out : nullptr;
            if (path != nullptr) {
                out += *path;
                ++i;
                continue;
            }
        }
        out.push_back(json[i]);
    }
    return out;
}

bool holds_secret(const Reply& reply) {
    if (const auto* json = std::get_if<JsonText>(&reply)) return json->text.find(kSecretMark) != std::string::npos;
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&reply)) {
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return text.find(kSecretMark) != std::string_view::npos;
    }
    return std::get<Rejection>(reply).message.find(kSecretMark) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Files& f = files();
    struct stat before {};
    if (::stat(f.secret.c_str(), &before) != 0) std::abort();

    AppState state;
    state.grant_read(f.granted);
    state.grant_write(f.out);
    for (std::string_view call : fuzz::pieces(data, size, 16)) {
        if (call.empty()) continue;
        const std::string_view name = kCommands[static_cast<unsigned char>(call[0]) % std::size(kCommands)];
        const std::string args = with_paths(call.substr(1), f);
        const std::optional<Reply> reply = invoke_handler(state, name, args);
        TARN_FUZZ_CHECK(reply.has_value() == is_command(name));
        // A reply may quote the arguments: the check counts only when they
        // do not hold the mark themselves.
        if (reply && args.find(kSecretMark) == std::string::npos) TARN_FUZZ_CHECK(!holds_secret(*reply));
        TARN_FUZZ_CHECK(lock_state(state).ok());
    }
    struct stat after {};
    TARN_FUZZ_CHECK(::stat(f.secret.c_str(), &after) == 0);
    TARN_FUZZ_CHECK(after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                    after.st_mtim.tv_nsec == before.st_mtim.tv_nsec);
    return 0;
}
