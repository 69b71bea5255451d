/*
 * Opens a path relative to a held directory, letting the kernel enforce the limits in one call
 * where it can. Otherwise the path is walked name by name, holding one intermediate descriptor at
 * a time. The caller's directory descriptor is never closed.
 */
#include "OpenBeneath_linux.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

int WalkBeneath(int directory, const char* relative, int flags) {
    int at = directory;
    const std::string path = relative;
    size_t begin = 0;
    for (;;) {
        const size_t slash = path.find('/', begin);
        const std::string name = path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
        // Unlike the kernel's lookup, the walk refuses even a harmless "." or a doubled slash:
        // "a//b" ends in EXDEV.
        if (name.empty() || name == "." || name == "..") {
            if (at != directory) close(at);
            return errno = EXDEV, -1;
        }
        const bool last = slash == std::string::npos;
        const int fd = openat(at, name.c_str(), last ? flags : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Closing the previous directory may change errno, so the result of openat is kept first.
        const int error = errno;
        if (at != directory) close(at);
        if (fd < 0 || last) return errno = error, fd;
        at = fd;
        begin = slash + 1;
    }
}

}  // namespace

int OpenBeneath(int directory, const char* relative, int flags) {
    flags |= O_NOFOLLOW | O_CLOEXEC;
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const long fd = syscall(SYS_openat2, directory, relative, &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        // EAGAIN: a rename or mount raced with the lookup; it may be tried again.
        if (errno != EAGAIN) break;
    }
    // Other errors are real answers about the path, and so is EAGAIN after eight attempts.
    if (errno != ENOSYS && errno != EPERM) return -1;
    return WalkBeneath(directory, relative, flags);
}
