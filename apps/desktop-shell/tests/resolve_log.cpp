// Preloaded into a process (LD_PRELOAD), it appends every host name that
// the process asks getaddrinfo for to the file named by TARN_RESOLVE_LOG,
// then answers as the system would.

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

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
