// Preloaded into a process (LD_PRELOAD), it appends every host name that
// the process asks getaddrinfo for to the file named by TARN_RESOLVE_LOG,
// then answers as the system would.
//
// And with TARN_WEB_START_HOLD naming a file, a web process of WebKit that
// starts while that file exists waits, before any code of its own runs,
// until the file is gone (a minute at most): a test can then end it while
// it is still being started, however busy the machine is.

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void hold_web_process_start() {
    const char* hold = getenv("TARN_WEB_START_HOLD");
    if (hold == nullptr) return;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = '\0';
    const char* slash = strrchr(exe, '/');
    if (strcmp(slash != nullptr ? slash + 1 : exe, "WebKitWebProcess") != 0) return;
    for (int i = 0; i < 6000 && access(hold, F_OK) == 0; ++i) usleep(10000);
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const char* log = getenv("TARN_RESOLVE_LOG");
    if (log != nullptr && node != nullptr) {
        const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const ssize_t a = write(fd, node, strlen(node));
            const ssize_t b = write(fd, "\n", 1);
            (void)a;
            (void)b;
            close(fd);
        }
    }
    return real ? real(node, service, hints, res) : EAI_FAIL;
}
