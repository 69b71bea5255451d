// The mount table as /proc/self/mountinfo gives it, as far as the change
// notification needs it.
#pragma once

#include <string>
#include <vector>

struct MountEntry {
    int id = 0;         // unique while mounted: a file system mounted again gets another
    std::string point;  // the directory it is mounted on, as this process spells it
    std::string type;   // the file system type name: "ext4", "nfs4", "fuse.sshfs" …

    bool operator==(const MountEntry& other) const {
        return id == other.id && point == other.point && type == other.type;
    }
};

// Every well-formed line of a mountinfo text, in its order: a later mount on
// the same directory covers an earlier one.
std::vector<MountEntry> ParseMountTable(const std::string& text);
// The whole text that an open mountinfo file holds now; empty when it cannot
// be read.
std::string ReadMountTable(int fd);
