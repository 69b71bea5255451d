// The mount-table parser, on lines as the kernel writes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "MountTable.h"

namespace {

TEST(MountTable, ReadsIdPointAndTypeWhateverTheOptionalFields) {
    // The optional fields stand between the mount options and the lone "-": none in the first and
    // third lines, two in the second, so the type has to be found from the "-" and not by counting
    // fields.
    const std::string text =
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "47 27 0:41 / /tmp/a\\040b\\134c rw,nosuid shared:5 master:2 - fuse.sshfs host:/x rw,user_id=0\n"
        "48 27 0:42 /sub /mnt/nfs rw - nfs4 server:/export rw,vers=4.2\n";
    const auto entries = ParseMountTable(text);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (MountEntry{27, "/", "ext4"}));
    // The kernel writes a space in a path as \040 and a backslash as \134, in octal; the entry
    // holds them decoded.
    EXPECT_EQ(entries[1], (MountEntry{47, "/tmp/a b\\c", "fuse.sshfs"}));
    EXPECT_EQ(entries[2], (MountEntry{48, "/mnt/nfs", "nfs4"}));
}

TEST(MountTable, PassesOverLinesItCannotRead) {
    const std::string text =
        "\n"
        "garbage\n"
        "x 1 0:1 / /p rw - tmpfs tmpfs rw\n"          // no number
        "30 1 0:1 / /q rw shared:1 tmpfs tmpfs rw\n"  // no separator
        "31 1 0:1 / /r rw -\n"                        // nothing after it
        "32 1 0:1 / relative rw - tmpfs tmpfs rw\n"   // no absolute point
        "33 1 0:1 / /kept rw - tmpfs tmpfs rw";       // the last line, unended
    const auto entries = ParseMountTable(text);
    // One entry also shows that a bad line does not end the parse, as the good one comes last.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (MountEntry{33, "/kept", "tmpfs"}));
}

TEST(MountTable, ReadsThisProcesssTable) {
    const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto entries = ParseMountTable(ReadMountTable(fd));
    close(fd);
    bool root = false;
    // Other mounts differ between machines, so only the root is looked for.
    for (const MountEntry& entry : entries) root = root || entry.point == "/";
    EXPECT_TRUE(root);
    // A descriptor that cannot be read gives an empty table.
    EXPECT_TRUE(ReadMountTable(-1).empty());
}

}  // namespace
