#include "TreeMembership.h"

#include <algorithm>

#include "HeldDirectory.h"

bool IsInTree(const FileIdentity& target, const std::vector<FileIdentity>& ancestry) {
    return std::find(ancestry.begin(), ancestry.end(), target) != ancestry.end();
}

bool IsTreeMemberNow(const std::string& target, const std::string& result) {
    HeldDirectory tree;
    FileState treeState;
    if (tree.Open(target, 0) != 0 || !tree.GetState(treeState)) return false;

    std::string path = result;
    HeldDirectory nearest;
    while (nearest.Open(path, 0) != 0 && !path.empty() && path != "/" && path != ".") {
        const size_t slash = path.find_last_of('/');
        path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    }
    std::vector<FileIdentity> ancestry;
    // A result whose ancestry cannot be told might lie anywhere: it is taken
    // for a member, which refuses it rather than risk copies in the tree.
    if (!nearest.IsOpen() || !nearest.GetAncestry(ancestry)) return true;
    return IsInTree(treeState.identity, ancestry);
}
