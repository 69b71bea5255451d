/*
 * Walks the tree below a held root by recursion and appends the matching files to the caller's
 * list. One scanner object carries the settings and the visit counter through all levels, while
 * each level keeps its own entries. An ending other than complete passes straight up through the
 * callers, and what was appended before it stays in the list.
 */
#include "TreeScan.h"

#include "CollectionRules.h"
#include "TemporaryFile.h"

namespace {

class TreeScanner {
public:
    TreeScanner(const HeldDirectory& root, int64_t since, const FileIdentity& result,
                const std::function<bool()>& isStopRequested, std::vector<ListedFile>& listed)
        : m_root(root), m_since(since), m_result(result), m_isStopRequested(isStopRequested), m_listed(listed) {}

    // prefix is "" for the root, else the directory's relative path and '/'.
    ScanEnding Walk(const std::string& prefix) {
        struct Entry {
            std::string name;
            bool directory;
            FileState state;
        };
        std::vector<Entry> entries;
        bool stopped = false;
        {
            HeldDirectory own;
            const HeldDirectory* directory = &m_root;
            if (!prefix.empty()) {
                // The prefix loses its closing '/' here: "a/b/" opens "a/b". A failed open still
                // counts as complete, so the siblings are walked.
                if (own.OpenBelow(m_root, prefix.substr(0, prefix.size() - 1)) != 0) return ScanEnding::complete;
                FileState state;
                if (own.GetState(state) && state.identity == m_result) return ScanEnding::resultMet;
                directory = &own;
            }
            // The listing is read whole and the directory let go before its
            // subdirectories are walked.
            directory->ForEachEntry([&](const char* name, EntryKind kind, const FileState& state) {
                // The counter runs across directories, so many small ones also reach a check every
                // 1024 entries.
                if ((++m_visited % 1024) == 0 && IsStopRequested()) {
                    // The lambda's false goes to ForEachEntry alone; this flag tells Walk why the
                    // listing ended.
                    stopped = true;
                    return false;
                }
                if (kind == EntryKind::directory) {
                    entries.push_back({name, true, {}});
                } else if (kind == EntryKind::file && IsWrittenSince(state.modified, m_since) &&
                           !IsTemporaryFileName(name)) {
                    entries.push_back({name, false, state});
                }
                return true;
            });
        }
        if (stopped) return ScanEnding::stopped;
        for (Entry& entry : entries) {
            if (!entry.directory) {
                // With prefix "a/b/" and name "c.txt", relative is "a/b/c.txt" and nameAt is 4.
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

    const HeldDirectory& m_root;
    const int64_t m_since;
    const FileIdentity m_result;
    // A reference, like m_root and m_listed: the scanner must not outlive ScanTree's arguments.
    const std::function<bool()>& m_isStopRequested;
    std::vector<ListedFile>& m_listed;
    unsigned m_visited = 0;
};

}  // namespace

ScanEnding ScanTree(const HeldDirectory& root, int64_t since, const FileIdentity& result,
                    const std::function<bool()>& isStopRequested, std::vector<ListedFile>& listed) {
    return TreeScanner(root, since, result, isStopRequested, listed).Walk("");
}
