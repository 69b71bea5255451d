#include "OwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kReadPiece = 64 * 1024;

OwnFileCheck Judge(const struct stat& st) {
    OwnFileCheck check;
    check.owner = st.st_uid;
    check.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
        check.refusal = OwnFileRefusal::link;
    } else if (!S_ISREG(st.st_mode)) {
        check.refusal = OwnFileRefusal::notRegularFile;
    } else if (st.st_uid != geteuid()) {
        check.refusal = OwnFileRefusal::otherOwner;
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        check.refusal = OwnFileRefusal::writableByOthers;
    } else {
        check.state = StateOf(st);
    }
    return check;
}

}  // namespace

OwnFileCheck OpenOwnFile(const HeldDirectory& directory, const char* name, int openFlags, UniqueFd& fd) {
    fd.Reset();
    // O_NONBLOCK: opening a FIFO waits for a writer otherwise, and what is
    // not a regular file is refused before anything is read from it.
    const int opened = openat(directory.Fd(), name, openFlags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) {
        OwnFileCheck check;
        check.error = errno;
        // O_NOFOLLOW says ELOOP for a link at the name; O_WRONLY says ENXIO
        // for a FIFO without a reader. Either is told as what stands there.
        if (check.error == ELOOP || check.error == ENXIO) {
            OwnFileCheck there = LookAtOwnFile(directory, name);
            if (there.error == 0 && there.refusal != OwnFileRefusal::none) return there;
        }
        return check;
    }
    UniqueFd held(opened);
    struct stat st;
    if (fstat(opened, &st) != 0) {
        OwnFileCheck check;
        check.error = errno;
        return check;
    }
    OwnFileCheck check = Judge(st);
    if (check.refusal != OwnFileRefusal::none) return check;
    // Reads and writes of a regular file never wait anyway; the flag goes,
    // so that no later call meets EAGAIN where it means nothing.
    fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    fd = std::move(held);
    return check;
}

OwnFileCheck LookAtOwnFile(const HeldDirectory& directory, const char* name) {
    struct stat st;
    if (fstatat(directory.Fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        OwnFileCheck check;
        check.error = errno;
        return check;
    }
    return Judge(st);
}

bool BoundedReader::Fill() {
    if (m_error != 0) return false;
    if (m_at > 0) {
        m_buffer.erase(0, m_at);
        m_at = 0;
    }
    if (m_next >= m_bound) return false;
    if (m_stop != nullptr && m_stop->load()) {
        m_error = ECANCELED;
        return false;
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadPiece, m_bound - m_next));
    const size_t had = m_buffer.size();
    m_buffer.resize(had + want);
    ssize_t n;
    do {
        n = pread(m_fd, &m_buffer[had], want, static_cast<off_t>(m_next));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        m_error = errno;
        m_buffer.resize(had);
        return false;
    }
    m_buffer.resize(had + static_cast<size_t>(n));
    if (n == 0) {
        m_bound = m_next;  // the file was cut shorter meanwhile
        return false;
    }
    m_next += static_cast<uint64_t>(n);
    return true;
}

BoundedReader::Got BoundedReader::Line(std::string& line, size_t longest) {
    line.clear();
    size_t searched = 0;
    for (;;) {
        const size_t newline = m_buffer.find('\n', m_at + searched);
        if (newline != std::string::npos && newline - m_at <= longest) {
            line.assign(m_buffer, m_at, newline - m_at);
            m_offset += newline - m_at + 1;
            m_at = newline + 1;
            return Got::data;
        }
        if (m_buffer.size() - m_at > longest) return Got::tooLong;
        searched = m_buffer.size() - m_at;
        if (!Fill()) {
            if (m_error != 0) return Got::failed;
            if (m_buffer.size() == m_at) return Got::end;
            line.assign(m_buffer, m_at, std::string::npos);
            m_offset += line.size();
            m_at = m_buffer.size();
            return Got::cutShort;
        }
    }
}

BoundedReader::Got BoundedReader::Bytes(size_t count, std::string& bytes) {
    bytes.clear();
    while (bytes.size() < count) {
        if (m_at == m_buffer.size() && !Fill()) {
            if (m_error != 0) return Got::failed;
            if (bytes.empty()) return Got::end;
            return Got::cutShort;
        }
        const size_t take = std::min(count - bytes.size(), m_buffer.size() - m_at);
        bytes.append(m_buffer, m_at, take);
        m_at += take;
        m_offset += take;
    }
    return Got::data;
}

bool BoundedReader::SkipPast(const std::string& marker) {
    for (;;) {
        const size_t found = m_buffer.find(marker, m_at);
        if (found != std::string::npos) {
            m_offset += found + marker.size() - m_at;
            m_at = found + marker.size();
            return true;
        }
        // What could still begin a marker stays for the next piece.
        const size_t keep = std::min(m_buffer.size() - m_at, marker.size() - 1);
        m_offset += m_buffer.size() - keep - m_at;
        m_at = m_buffer.size() - keep;
        if (!Fill()) return false;
    }
}

int AppendDurably(int fd, uint64_t at, const std::string& bytes) {
    int error = 0;
    for (size_t done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            error = n < 0 ? errno : ENOSPC;
        else
            done += static_cast<size_t>(n);
    }
    if (error == 0 && fdatasync(fd) != 0) error = errno;
    if (error != 0 && ftruncate(fd, static_cast<off_t>(at)) != 0) error = EIO;
    return error;
}

bool HasName(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

int SyncDirectory(const HeldDirectory& directory) {
    if (fsync(directory.Fd()) == 0) return 0;
    // A directory held only to be searched through (mode 0300), or a file
    // system that syncs no directory: nothing more can be done there.
    return errno == EBADF || errno == EINVAL ? 0 : errno;
}
