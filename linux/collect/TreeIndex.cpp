#include "TreeIndex.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "CollectionRules.h"
#include "ErrorCause.h"
#include "RelativePath.h"
#include "TemporaryFile.h"

CandidateList& CandidateList::operator=(const CandidateList& other) {
    if (this == &other) return *this;
    Release();
    if (!other.InPlace()) Reserve(other.m_size);
    std::copy(other.begin(), other.end(), Data());
    m_size = other.m_size;
    return *this;
}

CandidateList& CandidateList::operator=(CandidateList&& other) noexcept {
    if (this == &other) return *this;
    Release();
    m_size = other.m_size;
    m_capacity = other.m_capacity;
    if (other.InPlace())
        m_one = other.m_one;
    else
        m_many = other.m_many;
    other.m_size = 0;
    other.m_capacity = 1;
    other.m_one = Candidate();
    return *this;
}

void CandidateList::push_back(const Candidate& candidate) {
    // By half again: a name shared by many files grows with every
    // directory a walk lists, and a walk's leftover is given back only
    // once it ends.
    if (m_size == m_capacity) Reserve(m_capacity + m_capacity / 2 + 1);
    Data()[m_size++] = candidate;
}

size_t CandidateList::RemoveIn(const std::string* directory) {
    Candidate* const first = begin();
    Candidate* const kept = std::remove_if(first, end(), [&](const Candidate& c) { return c.directory == directory; });
    const size_t gone = static_cast<size_t>(end() - kept);
    m_size -= static_cast<uint32_t>(gone);
    return gone;
}

void CandidateList::ShrinkToFit() {
    if (InPlace() || m_size == m_capacity) return;
    if (m_size <= 1) {
        const Candidate one = m_size == 1 ? m_many[0] : Candidate();
        delete[] m_many;
        m_capacity = 1;
        m_one = one;
        return;
    }
    auto* fitted = new Candidate[m_size];
    std::copy(begin(), end(), fitted);
    delete[] m_many;
    m_many = fitted;
    m_capacity = m_size;
}

void CandidateList::Reserve(uint32_t capacity) {
    if (capacity <= m_capacity) return;
    auto* more = new Candidate[capacity];
    std::copy(begin(), end(), more);
    if (!InPlace()) delete[] m_many;
    m_many = more;
    m_capacity = capacity;
}

void CandidateList::Release() {
    if (!InPlace()) delete[] m_many;
    m_size = 0;
    m_capacity = 1;
    m_one = Candidate();
}

std::string RelativeOf(const Candidate& candidate, const std::string& name) {
    return JoinRelative(*candidate.directory, name);
}

bool IsPreferredOf(const std::string& name, const Candidate& a, const Candidate& b) {
    // The paths are made only where the times do not tell.
    if (a.state.modified != b.state.modified) return a.state.modified > b.state.modified;
    return IsPreferred(a.state, RelativeOf(a, name), b.state, RelativeOf(b, name));
}

namespace {

std::string NameOf(const std::string& relative) {
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

void Erase(std::vector<std::string>& list, const std::string& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A subtree with this many directories waiting to be listed is listed on
// several threads; a smaller one would spend more on the threads than they
// save.
constexpr size_t kListedSideBySideFrom = 4;

}  // namespace

struct TreeIndex::Walk {
    TreeIndex& index;
    const HeldDirectory& root;
    const WalkRules& rules;
    std::set<std::string>* touched;                             // null where no name is wanted
    std::atomic<unsigned> visited = 0;                          // entries listed, on every thread
    std::vector<std::string> walkedWhole{};                     // tops of the subtrees walked afresh
    std::unordered_set<FileIdentity, FileIdentityHash> seen{};  // the files with several names it looked at
    bool namesUnknown = false;                                  // a file has more names than the index knows
    std::mutex asking{};                                        // the stop is asked by one thread at a time
    // Unreadable directories told before this update, where it walks them
    // afresh.
    std::map<std::string, FileState> toldBefore{};

    void Touch(const std::string& name) {
        if (touched != nullptr) touched->insert(name);
    }

    bool StopAsked() {
        if (!rules.isStopRequested) return false;
        std::lock_guard<std::mutex> lock(asking);
        return rules.isStopRequested();
    }

    bool IsWalkedWhole(const std::string& directory) const {
        for (const std::string& top : walkedWhole)
            if (IsBelowOrAt(directory, top)) return true;
        return false;
    }

    bool IsExcluded(const std::string& relative, bool isDirectory) const {
        return !relative.empty() && rules.exclusions != nullptr && rules.exclusions->Excludes(relative, isDirectory);
    }

    bool Counts(const std::string& relative, const char* name, const FileState& state) const {
        return IsWrittenSince(state.modified, rules.since) && !IsTemporaryFileName(name) &&
               !IsExcluded(relative, false);
    }

    // The index's own entry for directory, made when it has none.
    std::pair<const std::string, Directory>& DirectoryEntry(const std::string& directory) {
        return *index.m_directories.try_emplace(directory).first;
    }

    void AddCandidate(std::pair<const std::string, Directory>& directory, const std::string& name,
                      const FileState& state) {
        auto& named = *index.m_byName.try_emplace(name).first;
        named.second.push_back({&directory.first, state});
        directory.second.candidates.push_back(&named.first);
        ++index.m_candidates;
        Touch(name);
    }

    // Removes name's candidate in directory, and its place in the
    // directory's list unless the list goes with the directory.
    void RemoveCandidate(std::pair<const std::string, Directory>& directory, const std::string& name,
                         bool fromTheList = true) {
        Touch(name);
        auto it = index.m_byName.find(name);
        if (it == index.m_byName.end()) return;
        if (fromTheList) {
            auto& names = directory.second.candidates;
            names.erase(std::remove(names.begin(), names.end(), &it->first), names.end());
        }
        index.m_candidates -= it->second.RemoveIn(&directory.first);
        if (it->second.empty()) index.m_byName.erase(it);
    }

    Candidate* FindCandidate(const std::pair<const std::string, Directory>& directory, const std::string& name) {
        auto it = index.m_byName.find(name);
        if (it == index.m_byName.end()) return nullptr;
        for (Candidate& c : it->second)
            if (c.directory == &directory.first) return &c;
        return nullptr;
    }

    // Keeps the names of a file with several of them.
    void NoteLinks(const std::string& relative, const FileState& state) {
        if (state.links < 2) return;
        Linked& linked = index.m_linked[state.identity];
        if (!Contains(linked.names, relative)) linked.names.push_back(relative);
        linked.links = state.links;
        index.m_linkOf[relative] = state.identity;
        seen.insert(state.identity);
        if (linked.names.size() < state.links && index.m_namedOutside.count(state.identity) == 0) namesUnknown = true;
    }

    void ForgetLinks(const std::string& relative) {
        const auto of = index.m_linkOf.find(relative);
        if (of == index.m_linkOf.end()) return;
        const auto it = index.m_linked.find(of->second);
        if (it != index.m_linked.end()) {
            Erase(it->second.names, relative);
            if (it->second.names.empty()) index.m_linked.erase(it);
        }
        index.m_linkOf.erase(of);
    }

    // Forgets directory and everything below it.
    void RemoveSubtree(const std::string& directory) {
        std::vector<std::string> pending{directory};
        while (!pending.empty()) {
            const std::string current = std::move(pending.back());
            pending.pop_back();
            auto it = index.m_directories.find(current);
            if (it == index.m_directories.end()) continue;
            // Names copied first: the last candidate of a name takes its
            // name's entry with it.
            std::vector<std::string> names;
            names.reserve(it->second.candidates.size());
            for (const std::string* name : it->second.candidates) names.push_back(*name);
            for (const std::string& name : names) RemoveCandidate(*it, name, false);
            for (const std::string& name : it->second.linked) ForgetLinks(JoinRelative(current, name));
            for (const std::string& sub : it->second.subdirectories) pending.push_back(JoinRelative(current, sub));
            index.m_directories.erase(it);
        }
        for (auto it = index.m_unreadable.begin(); it != index.m_unreadable.end();)
            it = IsBelowOrAt(it->first, directory) ? index.m_unreadable.erase(it) : std::next(it);
    }

    // The state of a directory held, by path alone perhaps; none when it
    // could not be held at all.
    static FileState HeldState(const HeldDirectory& own) {
        FileState state;
        if (!own.IsOpen() || !own.GetState(state)) state = FileState();
        return state;
    }

    // A directory whose permissions refuse it: held as holding nothing, and
    // told unless it was, unchanged, before.
    void MetUnreadable(const std::string& directory, int error, const FileState& state) {
        const auto before = toldBefore.find(directory);
        const auto now = index.m_unreadable.find(directory);
        const bool repeated = (before != toldBefore.end() && before->second == state) ||
                              (now != index.m_unreadable.end() && now->second == state);
        index.m_unreadable[directory] = state;
        for (const WalkTrouble& met : index.m_lastUnreadable)
            if (met.relative == directory) return;
        index.m_lastUnreadable.push_back({directory, error, repeated});
    }

    void MetFailure(const std::string& directory, int error) {
        for (const WalkTrouble& met : index.m_lastFailures)
            if (met.relative == directory) return;
        index.m_lastFailures.push_back({directory, error, false});
    }

    // A directory the walk could not open or list: passed over when it is
    // gone, held as empty when it may not be read, and walked again by the
    // next update otherwise.
    void MetWhileWalking(const std::string& directory, int error, const FileState& state) {
        switch (KindOfOpenFailure(error)) {
        case OpenFailure::gone:
            return;
        case OpenFailure::refused:
            MetUnreadable(directory, error, state);
            return;
        case OpenFailure::other:
            index.m_again.MarkSubtree(directory);
            MetFailure(directory, error);
            return;
        }
    }

    // Holds directory for listing: the root itself, or a directory below it
    // that is not the result directory. error: 0, or why it could not be
    // opened (own may then hold it by path alone, for its state).
    WalkEnding Open(const std::string& directory, HeldDirectory& own, const HeldDirectory*& held, int& error) {
        error = 0;
        held = &root;
        if (directory.empty()) return WalkEnding::complete;
        error = own.OpenBelow(root, directory);
        if (error != 0) return WalkEnding::complete;
        FileState state;
        if (own.GetState(state) && state.identity == rules.result) return WalkEnding::resultMet;
        held = &own;
        return WalkEnding::complete;
    }

    struct Listing {
        std::vector<std::string> subdirectories;
        std::vector<std::pair<std::string, FileState>> candidates;
        std::vector<std::pair<std::string, FileState>> linked;
        int error = 0;  // why it could not be listed
    };

    // Reads directory's listing: its subdirectories (not left out), its
    // candidates, and its files with several names.
    // Touches nothing of the index, so that several threads may list.
    WalkEnding List(const HeldDirectory& held, const std::string& directory, Listing& listing) {
        bool stopped = false;
        const bool readable = held.ForEachEntry([&](const char* name, EntryKind kind, const FileState& state) {
            if ((++visited % 1024) == 0 && StopAsked()) {
                stopped = true;
                return false;
            }
            const std::string relative = JoinRelative(directory, name);
            if (kind == EntryKind::directory) {
                if (!IsExcluded(relative, true)) listing.subdirectories.push_back(name);
            } else if (kind == EntryKind::file) {
                if (Counts(relative, name, state)) listing.candidates.emplace_back(name, state);
                if (state.links > 1) listing.linked.emplace_back(name, state);
            }
            return true;
        });
        listing.error = readable ? 0 : errno;
        return stopped ? WalkEnding::stopped : WalkEnding::complete;
    }

    // Walks top and everything below it afresh.
    WalkEnding WalkSubtree(const std::string& top) {
        // What was told of its unreadable directories is what they are
        // compared with when the walk meets them again.
        for (auto it = index.m_unreadable.begin(); it != index.m_unreadable.end();) {
            if (!IsBelowOrAt(it->first, top)) {
                ++it;
                continue;
            }
            toldBefore[it->first] = it->second;
            it = index.m_unreadable.erase(it);
        }
        RemoveSubtree(top);
        if (IsExcluded(top, true)) return WalkEnding::complete;
        walkedWhole.push_back(top);
        // Its parent lists it, so that forgetting the parent forgets it too.
        if (!top.empty()) {
            const auto parent = index.m_directories.find(ParentOfRelative(top));
            if (parent != index.m_directories.end() && !Contains(parent->second.subdirectories, NameOf(top)))
                parent->second.subdirectories.push_back(NameOf(top));
        }
        std::vector<std::string> pending{top};
        bool noThreadToBeHad = false;
        while (!pending.empty()) {
            if (rules.listers > 1 && pending.size() >= kListedSideBySideFrom && !noThreadToBeHad) {
                WalkEnding ending = WalkEnding::complete;
                if (ListSideBySide(pending, ending)) return ending;
                noThreadToBeHad = true;
            }
            if (StopAsked()) return WalkEnding::stopped;
            const std::string directory = std::move(pending.back());
            pending.pop_back();
            HeldDirectory own;
            const HeldDirectory* held = nullptr;
            int error = 0;
            WalkEnding ending = Open(directory, own, held, error);
            if (ending != WalkEnding::complete) return ending;
            Listing listing;
            if (error == 0) {
                ending = List(*held, directory, listing);
                if (ending != WalkEnding::complete) return ending;
                error = listing.error;
            }
            if (error != 0) {
                MetWhileWalking(directory, error, HeldState(own));
                continue;
            }
            Take(directory, listing, pending);
        }
        return WalkEnding::complete;
    }

    // Takes a directory's listing into the index; its subdirectories are
    // to be walked.
    void Take(const std::string& directory, const Listing& listing, std::vector<std::string>& pending) {
        ++index.m_listed;
        index.m_unreadable.erase(directory);
        auto& held = DirectoryEntry(directory);
        Directory& entry = held.second;
        entry.candidates.reserve(entry.candidates.size() + listing.candidates.size());
        for (const auto& [name, state] : listing.candidates) AddCandidate(held, name, state);
        for (const auto& [name, state] : listing.linked) {
            NoteLinks(JoinRelative(directory, name), state);
            entry.linked.push_back(name);
        }
        entry.subdirectories = listing.subdirectories;
        for (auto it = listing.subdirectories.rbegin(); it != listing.subdirectories.rend(); ++it)
            pending.push_back(JoinRelative(directory, *it));
    }

    // Walks the directories pending and everything below them with their
    // opening and listing, nearly all of a walk's time, on a few threads;
    // this thread takes the listings into the index as they come. Each
    // thread holds one directory at a time. False, with pending as it was,
    // when no thread could be started.
    bool ListSideBySide(std::vector<std::string>& pending, WalkEnding& ending) {
        struct Listed {
            std::string directory;
            Listing listing;
            int error = 0;    // why it could not be opened or listed
            FileState state;  // its state then, as far as it could be held
            WalkEnding ending = WalkEnding::complete;
        };
        std::mutex mutex;
        std::condition_variable toList, listed;
        std::deque<std::string> waiting(pending.rbegin(), pending.rend());
        std::deque<Listed> done;
        std::exception_ptr failure;
        bool quit = false;
        size_t outstanding = waiting.size();

        auto listWhatWaits = [&] {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                toList.wait(lock, [&] { return quit || !waiting.empty(); });
                if (quit) return;
                Listed item;
                item.directory = std::move(waiting.front());
                waiting.pop_front();
                lock.unlock();
                HeldDirectory own;
                const HeldDirectory* held = nullptr;
                item.ending = Open(item.directory, own, held, item.error);
                if (item.ending == WalkEnding::complete && item.error == 0) {
                    item.ending = List(*held, item.directory, item.listing);
                    item.error = item.listing.error;
                }
                if (item.error != 0) item.state = HeldState(own);
                lock.lock();
                done.push_back(std::move(item));
                listed.notify_one();
            }
        };
        auto lister = [&] {
            try {
                listWhatWaits();
            } catch (...) {
                // Memory ran out: the walk fails on its own thread.
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure) failure = std::current_exception();
                quit = true;
                listed.notify_one();
                toList.notify_all();
            }
        };
        // However this ends, the threads are gone before what they use.
        struct Listers {
            std::vector<std::thread> threads;
            std::mutex& mutex;
            std::condition_variable& toList;
            bool& quit;
            ~Listers() {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    quit = true;
                }
                toList.notify_all();
                for (std::thread& thread : threads) thread.join();
            }
        } threads{{}, mutex, toList, quit};
        for (int i = 0; i < rules.listers; ++i) {
            try {
                threads.threads.emplace_back(lister);
            } catch (const std::system_error&) {
                break;  // as many as could be had list
            }
        }
        if (threads.threads.empty()) return false;
        pending.clear();

        ending = WalkEnding::complete;
        std::vector<std::string> below;
        std::unique_lock<std::mutex> lock(mutex);
        while (outstanding > 0) {
            listed.wait(lock, [&] { return !done.empty() || failure; });
            if (failure) std::rethrow_exception(failure);
            Listed item = std::move(done.front());
            done.pop_front();
            --outstanding;
            lock.unlock();
            if (item.ending != WalkEnding::complete) {
                ending = item.ending;
                return true;
            }
            if (StopAsked()) {
                ending = WalkEnding::stopped;
                return true;
            }
            if (item.error == 0) {
                Take(item.directory, item.listing, below);
            } else {
                MetWhileWalking(item.directory, item.error, item.state);
            }
            lock.lock();
            outstanding += below.size();
            for (std::string& directory : below) waiting.push_back(std::move(directory));
            below.clear();
            toList.notify_all();
        }
        return true;
    }

    // Lists directory again for the subdirectories that came (walked) or
    // went (forgotten). Its files are not looked at: every file that comes,
    // goes or changes has an event of its own.
    WalkEnding Relist(const std::string& directory) {
        auto known = index.m_directories.find(directory);
        if (known == index.m_directories.end()) return WalkSubtree(directory);
        HeldDirectory own;
        const HeldDirectory* held = nullptr;
        int error = 0;
        WalkEnding ending = Open(directory, own, held, error);
        if (ending != WalkEnding::complete) return ending;
        std::vector<std::string> subdirectories;
        bool stopped = false;
        ++index.m_listed;
        if (error == 0 && !held->ForEachKind([&](const char* name, EntryKind kind) {
                if ((++visited % 1024) == 0 && StopAsked()) {
                    stopped = true;
                    return false;
                }
                if (kind == EntryKind::directory && !IsExcluded(JoinRelative(directory, name), true))
                    subdirectories.push_back(name);
                return true;
            }))
            error = errno;
        if (stopped) return WalkEnding::stopped;
        if (error != 0) {
            switch (KindOfOpenFailure(error)) {
            case OpenFailure::gone:
                RemoveSubtree(directory);
                break;
            case OpenFailure::refused:
                RemoveSubtree(directory);
                MetUnreadable(directory, error, HeldState(own));
                break;
            case OpenFailure::other:
                // What it held is kept until the next update can list it.
                index.m_again.MarkListing(directory);
                MetFailure(directory, error);
                break;
            }
            return WalkEnding::complete;
        }
        const std::vector<std::string> before = known->second.subdirectories;
        index.m_directories[directory].subdirectories = subdirectories;
        for (const std::string& gone : before)
            if (!Contains(subdirectories, gone)) RemoveSubtree(JoinRelative(directory, gone));
        for (const std::string& came : subdirectories)
            if (!Contains(before, came)) {
                ending = WalkSubtree(JoinRelative(directory, came));
                if (ending != WalkEnding::complete) return ending;
            }
        return WalkEnding::complete;
    }

    // Looks at the named entries of directory alone.
    WalkEnding LookAt(const std::string& directory, const std::set<std::string>& names) {
        auto known = index.m_directories.find(directory);
        if (known == index.m_directories.end()) return WalkSubtree(directory);
        HeldDirectory own;
        const HeldDirectory* held = nullptr;
        int error = 0;
        const WalkEnding ending = Open(directory, own, held, error);
        if (ending != WalkEnding::complete) return ending;
        if (error != 0 && KindOfOpenFailure(error) != OpenFailure::other) return Relist(directory);
        if (error != 0) {
            // What it held of these files is kept until the next update
            // can look at them.
            for (const std::string& name : names) {
                index.m_again.MarkFile(directory, name);
                Touch(name);
            }
            MetFailure(directory, error);
            return WalkEnding::complete;
        }
        for (const std::string& name : names) {
            const std::string relative = JoinRelative(directory, name);
            FileState state;
            const EntryKind kind = held->GetEntry(name.c_str(), state);
            Touch(name);
            if (kind == EntryKind::missing && errno != ENOENT) {
                const int lookError = errno;
                if (KindOfOpenFailure(lookError) == OpenFailure::refused) {
                    // Its files may no longer be looked at: it holds nothing
                    // that can be collected.
                    RemoveSubtree(directory);
                    MetUnreadable(directory, lookError, HeldState(own));
                    return WalkEnding::complete;
                }
                index.m_again.MarkFile(directory, name);
                MetFailure(directory, lookError);
                continue;
            }
            const bool file = kind == EntryKind::file;
            const bool counts = file && Counts(relative, name.c_str(), state);
            auto& held = DirectoryEntry(directory);
            Directory& entry = held.second;
            // Its other names, as the index knew them, and as they are now.
            if (Contains(entry.linked, name)) {
                const auto of = index.m_linkOf.find(relative);
                if (of != index.m_linkOf.end()) seen.insert(of->second);
                ForgetLinks(relative);
                Erase(entry.linked, name);
            }
            if (file && state.links > 1) {
                NoteLinks(relative, state);
                entry.linked.push_back(name);
            }
            Candidate* existing = FindCandidate(held, name);
            if (counts && existing != nullptr) {
                existing->state = state;
            } else if (counts) {
                AddCandidate(held, name, state);
            } else if (existing != nullptr) {
                RemoveCandidate(held, name);
            }
        }
        return WalkEnding::complete;
    }

    // The files this update looked at may have other names in the tree,
    // whose states changed with theirs though no event named them: those
    // are looked at too.
    WalkEnding LookAtOtherNames() {
        std::set<std::string> relatives;
        for (const FileIdentity& identity : seen) {
            const auto it = index.m_linked.find(identity);
            if (it != index.m_linked.end()) relatives.insert(it->second.names.begin(), it->second.names.end());
        }
        seen.clear();
        for (const std::string& relative : relatives) {
            const WalkEnding ending = LookAt(ParentOfRelative(relative), {NameOf(relative)});
            if (ending != WalkEnding::complete) return ending;
        }
        seen.clear();
        return WalkEnding::complete;
    }
};

void TreeIndex::Clear() {
    m_directories.clear();
    m_byName.clear();
    m_linked.clear();
    m_linkOf.clear();
    m_namedOutside.clear();
    m_unreadable.clear();
    m_again.Clear();
    m_candidates = 0;
}

WalkEnding TreeIndex::Rebuild(const HeldDirectory& root, const WalkRules& rules, std::set<std::string>& touched) {
    m_lastUnreadable.clear();
    m_lastFailures.clear();
    return WalkWhole(root, rules, &touched);
}

WalkEnding TreeIndex::Rebuild(const HeldDirectory& root, const WalkRules& rules) {
    m_lastUnreadable.clear();
    m_lastFailures.clear();
    return WalkWhole(root, rules, nullptr);
}

WalkEnding TreeIndex::WalkWhole(const HeldDirectory& root, const WalkRules& rules, std::set<std::string>* touched) {
    if (touched != nullptr)
        for (const auto& entry : m_byName) touched->insert(entry.first);
    std::map<std::string, FileState> told = std::move(m_unreadable);
    Clear();
    Walk walk{*this, root, rules, touched};
    walk.toldBefore = std::move(told);
    const WalkEnding ending = walk.WalkSubtree("");
    if (ending != WalkEnding::complete) return ending;
    for (auto& named : m_byName) named.second.ShrinkToFit();
    // What a whole walk did not find of a file's names lies outside the
    // tree.
    for (const auto& [identity, linked] : m_linked)
        if (linked.names.size() < linked.links) m_namedOutside.insert(identity);
    return ending;
}

WalkEnding TreeIndex::Update(const HeldDirectory& root, const ChangeSet& changes, const WalkRules& rules,
                             std::set<std::string>& touched) {
    m_lastUnreadable.clear();
    m_lastFailures.clear();
    // What failures kept the last update from is looked at with what
    // changed since.
    ChangeSet withAgain;
    if (!m_again.IsEmpty()) {
        withAgain = changes;
        withAgain.Merge(m_again);
        m_again.Clear();
    }
    const ChangeSet& all = withAgain.IsEmpty() ? changes : withAgain;
    Walk walk{*this, root, rules, &touched};
    // Parents come before their children in the set's order, so a subtree
    // walked whole covers what the set says of the directories below it.
    for (const auto& [directory, change] : all.Directories()) {
        if (walk.IsWalkedWhole(directory)) continue;
        if (walk.StopAsked()) return WalkEnding::stopped;
        WalkEnding ending = WalkEnding::complete;
        if (change.subtree) {
            ending = walk.WalkSubtree(directory);
        } else {
            if (change.listing) ending = walk.Relist(directory);
            if (ending == WalkEnding::complete && !change.files.empty()) ending = walk.LookAt(directory, change.files);
        }
        if (ending != WalkEnding::complete) return ending;
    }
    const WalkEnding ending = walk.LookAtOtherNames();
    if (ending != WalkEnding::complete) return ending;
    // A file with a name the index does not know: a link made since the
    // last walk, to a file the walk saw with one name. Only a whole walk
    // finds it.
    if (walk.namesUnknown) {
        // What this update told first stays told first.
        const std::vector<WalkTrouble> told = m_lastUnreadable;
        m_lastUnreadable.clear();
        m_lastFailures.clear();
        const WalkEnding whole = WalkWhole(root, rules, &touched);
        for (WalkTrouble& met : m_lastUnreadable)
            for (const WalkTrouble& first : told)
                if (first.relative == met.relative && !first.repeated) met.repeated = false;
        return whole;
    }
    return WalkEnding::complete;
}

bool TreeIndex::IsIncomplete() const {
    for (const auto& entry : m_again.Directories())
        if (entry.second.listing || entry.second.subtree) return true;
    return false;
}

bool TreeIndex::IsUnlooked(const std::string& name) const {
    for (const auto& entry : m_again.Directories())
        if (entry.second.files.count(name)) return true;
    return false;
}

const CandidateList* TreeIndex::CandidatesOf(const std::string& name) const {
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : &it->second;
}

std::vector<std::string> TreeIndex::Names() const {
    std::vector<std::string> names;
    names.reserve(m_byName.size());
    for (const auto& entry : m_byName) names.push_back(entry.first);
    return names;
}
