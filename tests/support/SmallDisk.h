// A 64 KiB tmpfs mounted on a directory for one test: a disk that really
// fills up. It is unmounted when the object goes, also when a test fails.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "TempTree.h"

namespace fixture {

class SmallDisk {
public:
    explicit SmallDisk(std::string where) : m_path(std::move(where)) {
        MakeDir(m_path);
        if (mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=64k") != 0)
            throw std::runtime_error("mount tmpfs on " + m_path + ": " + std::strerror(errno));
    }
    ~SmallDisk() { umount2(m_path.c_str(), MNT_DETACH); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& Path() const { return m_path; }
    // Frees space: the same disk, 8 MiB large.
    void Grow() { mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT, "size=8m"); }

private:
    std::string m_path;
};

}  // namespace fixture
