#include "SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "PathLookup.h"

int SourceFile::Open(const HeldDirectory& root, const std::string& relative) {
    Close();
    // A descriptor that only names the file: opening it so reads nothing and
    // opens no FIFO.
    UniqueFd named;
    if (const int error = OpenBeneath(root.Fd(), relative, O_PATH, named)) return error;
    struct stat st;
    if (fstat(named.Get(), &st) != 0) return errno;
    // Something else now stands where the file was listed: for the tree,
    // no such file is there.
    if (!S_ISREG(st.st_mode)) return ENOENT;
    // Reopened for reading through that descriptor, so the file read is the
    // file looked at, whatever has happened to its name since.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", named.Get());
    UniqueFd fd(open(self, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    int error = fd.IsOpen() ? 0 : errno;
    if (error == ENOENT && access("/proc/self/fd", F_OK) != 0) {
        // Without /proc the name is opened again and must still be the file
        // looked at; O_NONBLOCK keeps a FIFO put there meanwhile from
        // holding the open.
        error = OpenBeneath(root.Fd(), relative, O_RDONLY | O_NONBLOCK | O_NOCTTY, fd);
        struct stat again;
        if (error == 0 && (fstat(fd.Get(), &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)) {
            fd.Reset();
            error = ENOENT;
        } else if (error == 0) {
            st = again;
        }
    }
    if (error != 0) return error;
    // The state looked at just before the open stands for the state at the
    // open: a change in between shows in the state after the copy, which
    // then differs.
    m_fd = std::move(fd);
    m_state = StateOf(st);
    m_allocated = static_cast<uint64_t>(st.st_blocks) * 512;
    return 0;
}

bool SourceFile::GetStateNow(FileState& state) const {
    struct stat st;
    if (!m_fd.IsOpen() || fstat(m_fd.Get(), &st) != 0) return false;
    state = StateOf(st);
    return true;
}
