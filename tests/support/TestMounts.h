// File systems mounted for one test and unmounted when the object goes, also
// when a test fails: an ext4 image on a loop device, and a FUSE mirror of a
// directory by bindfs. Both need root.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace fixture {

// Runs a program with these arguments, with no shell between (a program
// that is not on PATH is looked for in /usr/sbin and /sbin too); true when
// it exits with 0.
bool RunProgram(const std::vector<std::string>& argv);

// A fresh 8 MiB ext4 file system, its image beside where, mounted on where.
class Ext4Disk {
public:
    explicit Ext4Disk(std::string where);
    ~Ext4Disk();
    Ext4Disk(const Ext4Disk&) = delete;
    Ext4Disk& operator=(const Ext4Disk&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// source's tree seen at where through bindfs, a FUSE file system; bindfs
// runs as a child of this process until the mirror is unmounted.
class FuseMirror {
public:
    FuseMirror(const std::string& source, std::string where);
    ~FuseMirror();
    FuseMirror(const FuseMirror&) = delete;
    FuseMirror& operator=(const FuseMirror&) = delete;

    const std::string& Path() const { return m_path; }
    // Unmounts it and waits for bindfs to end; true when it was mounted.
    bool Unmount();

private:
    std::string m_path;
    pid_t m_pid = -1;
};

}  // namespace fixture
