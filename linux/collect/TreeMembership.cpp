#include "TreeMembership.h"

#include <algorithm>

#include "ErrorCause.h"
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
    int error = 0;
    while ((error = nearest.Open(path, 0)) != 0 && !IsResourceShortage(error) && !path.empty() && path != "/" &&
           path != ".") {
        const size_t slash = path.find_last_of('/');
        path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    }
    std::vector<FileIdentity> ancestry;
    const bool told = nearest.IsOpen() && nearest.GetAncestry(ancestry);
    if (told || IsInTree(treeState.identity, ancestry)) return IsInTree(treeState.identity, ancestry);
    // A result whose ancestry cannot be told (as far as the tree) might lie
    // anywhere: it is taken for a member, which refuses it rather than risk
    // copies in the tree. Short of descriptors or memory that says nothing
    // of the choice, and a refusal would blame it: it is left to the
    // passes, which test the same identities again and put nothing in the
    // tree.
    if (nearest.IsOpen()) error = errno;
    return !IsResourceShortage(error);
}
