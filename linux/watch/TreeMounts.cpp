/*
 * Sorts the mount table into mounts at or below the root and mounts on the directories of its
 * path, and keeps both lists so that Reread can compare a new reading with the last.
 * FindBlindParts then works from the stored lower list and root type, so it needs a Read or Reread
 * before it to know the mounts.
 */
#include "TreeMounts.h"

#include <fcntl.h>
#include <sys/vfs.h>

#include <map>

#include "FileSystemReach.h"
#include "PathLookup.h"

namespace {

// With top "/srv", "/srv/data" matches but "/srvx" does not, as its character at index 4 is no
// slash. A top of "/" already ends in one.
bool IsBelowOrAtPath(const std::string& path, const std::string& top) {
    return path == top || (path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
                           (top.back() == '/' || path[top.size()] == '/'));
}

}  // namespace

void TreeMounts::ReadInto(int mountsFd, const std::set<std::string>& pathDirectories, std::vector<MountEntry>& below,
                          std::vector<MountEntry>& onPath) {
    below.clear();
    onPath.clear();
    m_rootType.clear();
    if (mountsFd < 0 || m_canonicalRoot.empty()) return;
    size_t holder = 0;
    for (MountEntry& entry : ParseMountTable(ReadMountTable(mountsFd))) {
        // The deepest mount above or at the root holds it; of several on one
        // point, the last covers the others.
        if (IsBelowOrAtPath(m_canonicalRoot, entry.point) && entry.point.size() >= holder) {
            holder = entry.point.size();
            m_rootType = entry.type;
        }
        if (IsBelowOrAtPath(entry.point, m_canonicalRoot))
            below.push_back(std::move(entry));
        else if (pathDirectories.count(entry.point))
            onPath.push_back(std::move(entry));
    }
}

void TreeMounts::Read(int mountsFd, const std::string& canonicalRoot, const std::set<std::string>& pathDirectories) {
    m_canonicalRoot = canonicalRoot;
    ReadInto(mountsFd, pathDirectories, m_below, m_onPath);
}

TreeMounts::Change TreeMounts::Reread(int mountsFd, const std::set<std::string>& pathDirectories) {
    std::vector<MountEntry> below, onPath;
    // The lists go to locals for the comparison, but m_rootType is updated directly.
    ReadInto(mountsFd, pathDirectories, below, onPath);
    Change change;
    change.below = below != m_below;
    change.onPathOrBelow = change.below || onPath != m_onPath;
    m_below = std::move(below);
    m_onPath = std::move(onPath);
    return change;
}

void TreeMounts::FindBlindParts(const std::string& root, const HeldDirectory& heldRoot) {
    std::vector<BlindPart> blind;
    std::string spelledRoot = root;
    while (spelledRoot.size() > 1 && spelledRoot.back() == '/') spelledRoot.pop_back();
    auto consider = [&](int fd, const std::string& relative, const std::string& typeName) {
        struct statfs fs;
        // A part whose file system cannot be queried is left out.
        if (fstatfs(fd, &fs) != 0 || InotifySeesEveryWrite(fs.f_type)) return;
        const std::string path =
            relative.empty() ? spelledRoot : (spelledRoot == "/" ? "" : spelledRoot) + "/" + relative;
        blind.push_back({path, relative, typeName.empty() ? FileSystemTypeName(fs.f_type) : typeName});
    };
    consider(heldRoot.Fd(), "", m_rootType);
    // Mount points below the root, by their place below it, each once.
    std::map<std::string, std::string> typeAt;
    // A later entry on the same point overwrites the earlier type. With root "/srv/data", the
    // point "/srv/data/nfs" becomes "nfs" by substr(10).
    for (const MountEntry& entry : m_below)
        if (entry.point != m_canonicalRoot)
            typeAt[entry.point.substr(m_canonicalRoot == "/" ? 1 : m_canonicalRoot.size() + 1)] = entry.type;
    for (const auto& [relative, type] : typeAt) {
        UniqueFd fd;
        // A mount point that cannot be opened beneath the held root is skipped.
        if (OpenBeneath(heldRoot.Fd(), relative, O_PATH | O_DIRECTORY, fd) != 0) continue;
        consider(fd.Get(), relative, type);
    }
    m_blind = std::move(blind);
}
