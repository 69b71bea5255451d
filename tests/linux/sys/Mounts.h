// File systems mounted for one test and unmounted when the object goes,
// also when a test fails: a tmpfs with options of the test's choosing, and
// a bind mount of a directory. Both need root, or CAP_SYS_ADMIN.
#pragma once

#include <sys/mount.h>

#include <string>

#include "TempTree.h"

namespace fixture {

// A tmpfs at path, mounted with options.
class Tmpfs {
public:
    Tmpfs(const std::string& path, const std::string& options) : m_path(path) {
        MakeDir(path);
        m_mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~Tmpfs() {
        if (m_mounted) umount2(m_path.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool IsMounted() const { return m_mounted; }
    bool Remount(const std::string& options, unsigned long flags = 0) {
        return mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | flags, options.c_str()) == 0;
    }

private:
    std::string m_path;
    bool m_mounted = false;
};

// The directory from, mounted again at at.
class BindMount {
public:
    BindMount(const std::string& from, const std::string& at) : m_at(at) {
        MakeDir(at);
        m_mounted = mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (m_mounted) umount2(m_at.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool IsMounted() const { return m_mounted; }

private:
    std::string m_at;
    bool m_mounted = false;
};

}  // namespace fixture
