/*
 * Walks a held directory tree depth first and lists the files written after the reference time.
 * Each directory is opened relative to the root and read whole into a local list before its
 * subdirectories are entered. Meeting the result directory or a stop request ends the whole walk,
 * and what was listed by then stays in the caller's list.
 */
#include "TreeScan.h"

#include "FileCopy.h"

namespace {

// Division rounds toward zero, so -1 nanosecond would give second 0; the step down makes it -1.
int64_t WholeSeconds(int64_t nanoseconds) {
    int64_t seconds = nanoseconds / 1000000000;
    if (nanoseconds % 1000000000 < 0) --seconds;  // before 1970: toward the past
    return seconds;
}

// Holds references to its caller's arguments, so it must not outlive the ScanTree call.
class CTreeScan {
public:
    CTreeScan(const CHeldDirectory& root, const CTime& since, const CFileIdentity& result,
              const std::function<bool()>& isStopRequested, std::vector<ListedFile>& listed)
        : m_root(root), m_nSince(since.GetTime()), m_result(result), m_isStopRequested(isStopRequested),
          m_listed(listed) {}

    // prefix is "" for the root, else the directory's relative path and '/'.
    ScanEnding Walk(const std::string& prefix) {
        struct Entry {
            std::string name;
            bool bDirectory;
            CFileState state;
        };
        std::vector<Entry> entries;
        bool bStopped = false;
        {
            CHeldDirectory own;
            const CHeldDirectory* directory = &m_root;
            if (!prefix.empty()) {
                // The prefix loses its final slash: "a/b/" opens "a/b". A directory that cannot be
                // opened is passed over and the walk goes on.
                if (own.OpenBelow(m_root, prefix.substr(0, prefix.size() - 1).c_str()) != 0)
                    return ScanEnding::complete;
                CFileState state;
                // Only directories below the root are compared; the root itself is not.
                if (own.GetState(state) && state.identity == m_result) return ScanEnding::resultMet;
                directory = &own;
            }
            // The listing is read whole and the directory let go before its
            // subdirectories are walked.
            directory->ForEachEntry([&](const char* name, EntryKind kind, const CFileState& state) {
                // The count runs across directories, so many small ones still lead to a stop
                // check.
                if ((++m_nVisited % 1024) == 0 && IsStopRequested()) {
                    bStopped = true;
                    return false;
                }
                if (kind == EntryKind::directory) {
                    // Taken whatever its time: a file inside can be newer than its directory.
                    entries.push_back({name, true, {}});
                } else if (kind == EntryKind::file && WholeSeconds(state.nModified) > m_nSince &&
                           !IsTemporaryCopyName(name)) {
                    // Strictly later in whole seconds: with a reference of 100, a write at 100.9
                    // is left out and one at 101.0 is listed.
                    entries.push_back({name, false, state});
                }
                return true;
            });
        }
        if (bStopped) return ScanEnding::stopped;
        for (Entry& entry : entries) {
            if (!entry.bDirectory) {
                // The prefix length marks where the bare name starts: 4 for "a/b/c".
                m_listed.push_back({prefix + entry.name, prefix.size(), entry.state});
                continue;
            }
            if (IsStopRequested()) return ScanEnding::stopped;
            const ScanEnding ending = Walk(prefix + entry.name + "/");
            if (ending != ScanEnding::complete) return ending;
        }
        return ScanEnding::complete;
    }

private:
    bool IsStopRequested() const { return m_isStopRequested && m_isStopRequested(); }

    const CHeldDirectory& m_root;
    const int64_t m_nSince;
    const CFileIdentity m_result;
    const std::function<bool()>& m_isStopRequested;
    std::vector<ListedFile>& m_listed;
    unsigned m_nVisited = 0;
};

}  // namespace

ScanEnding ScanTree(const CHeldDirectory& root, const CTime& since, const CFileIdentity& result,
                    const std::function<bool()>& isStopRequested, std::vector<ListedFile>& listed) {
    return CTreeScan(root, since, result, isStopRequested, listed).Walk("");
}
