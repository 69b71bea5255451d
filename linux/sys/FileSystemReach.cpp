// inotify reports what the kernel of this machine does through a path: the
// event is raised by the system call that writes. A network file system's
// server, the other nodes of a cluster file system and the program behind a
// FUSE mount write without such a call here, so nothing is raised for them.
// An unknown type is taken as blind: polling it costs time, while trusting
// it could lose a file. Pseudo file systems (proc, sysfs) are blind too, and
// rightly so: their contents change without any write.
#include "FileSystemReach.h"

#include <cstdint>
#include <cstdio>

namespace {

struct Kind {
    uint32_t magic;
    const char* name;
    bool seesEveryWrite;
};

constexpr Kind kKinds[] = {
    // Local disks, memory and read-only images.
    {0xEF53, "ext4", true},  // ext2 and ext3 too
    {0x58465342, "xfs", true},
    {0x9123683E, "btrfs", true},
    {0xF2F52010, "f2fs", true},
    {0x01021994, "tmpfs", true},
    {0x858458F6, "ramfs", true},
    {0x2FC12FC1, "zfs", true},
    {0xCA451A4E, "bcachefs", true},
    {0x3153464A, "jfs", true},
    {0x52654973, "reiserfs", true},
    {0x3434, "nilfs2", true},
    {0x4D44, "vfat", true},
    {0x2011BAB0, "exfat", true},
    {0x5346544E, "ntfs", true},
    {0x7366746E, "ntfs3", true},
    {0x482B, "hfsplus", true},
    {0x4244, "hfs", true},
    {0x15013346, "udf", true},
    {0x9660, "iso9660", true},
    {0x73717368, "squashfs", true},
    {0xE0F5E1E2, "erofs", true},
    {0x137F, "minix", true},
    {0x138F, "minix", true},
    {0x2468, "minix", true},
    {0x2478, "minix", true},
    {0x4D5A, "minix", true},
    // Stacked over local file systems, written through this kernel.
    {0x794C7630, "overlay", true},
    {0xF15F, "ecryptfs", true},
    // Network, cluster and user-space file systems.
    {0x6969, "nfs", false},
    {0x517B, "smb", false},
    {0xFF534D42, "cifs", false},
    {0xFE534D42, "smb3", false},
    {0x01021997, "9p", false},
    {0x00C36400, "ceph", false},
    {0x5346414F, "afs", false},
    {0x6B414653, "afs", false},
    {0x73757245, "coda", false},
    {0x7461636F, "ocfs2", false},
    {0x01161970, "gfs2", false},
    {0x0BD00BD0, "lustre", false},
    {0x47504653, "gpfs", false},
    {0x20030528, "orangefs", false},
    {0x786F4256, "vboxsf", false},
    {0x65735546, "fuse", false},
};

const Kind* Find(long fsType) {
    const uint32_t magic = static_cast<uint32_t>(fsType);
    for (const Kind& kind : kKinds)
        if (kind.magic == magic) return &kind;
    return nullptr;
}

}  // namespace

bool InotifySeesEveryWrite(long fsType) {
    const Kind* kind = Find(fsType);
    return kind != nullptr && kind->seesEveryWrite;
}

std::string FileSystemTypeName(long fsType) {
    if (const Kind* kind = Find(fsType)) return kind->name;
    char number[16];
    std::snprintf(number, sizeof number, "0x%x", static_cast<unsigned>(static_cast<uint32_t>(fsType)));
    return number;
}
