// The state kept as a journal: a whole state, then only the records that
// changed, compacted when it doubles; an entry cut short at any byte reads
// as the state before it, a damaged one with others after it is refused; a
// disk that fills up leaves the file reading as before; what killed saves
// of the user's left beside it goes when a journal begins.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "CollectorFixture.h"
#include "FileClock.h"
#include "Privileges.h"
#include "SmallDisk.h"
#include "StateFile.h"
#include "StateFormat.h"
#include "StateJournal.h"

namespace {

using fixture::CollectorTree;
using Names = std::vector<std::string>;

// The state of t's collector, as a watch keeps it.
SavedWatch StateOf(const CollectorTree& t) {
    SavedWatch saved;
    saved.target = t.target;
    saved.result = fixture::Resolved(t.result);
    saved.resultIdentity = t.collector.ResultIdentity();
    saved.since = t.since;
    saved.records.assign(t.collector.Records().begin(), t.collector.Records().end());
    std::sort(saved.records.begin(), saved.records.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return saved;
}

// Whether the file at path reads as state; what differs, when it does not.
::testing::AssertionResult ReadsAs(const std::string& path, const SavedWatch& state) {
    SavedWatch back;
    std::string problem;
    if (const int error = LoadWatchState(path, back, problem))
        return ::testing::AssertionFailure() << "not read: " << std::strerror(error) << " " << problem;
    if (back.target != state.target || back.result != state.result || back.since != state.since ||
        back.resultIdentity != state.resultIdentity)
        return ::testing::AssertionFailure() << "other directories or reference time";
    if (back.records.size() != state.records.size())
        return ::testing::AssertionFailure() << back.records.size() << " records, not " << state.records.size();
    for (size_t i = 0; i < state.records.size(); ++i) {
        const auto& [name, record] = state.records[i];
        const auto& [backName, backRecord] = back.records[i];
        if (backName != name || backRecord.sourceRelative != record.sourceRelative ||
            backRecord.source != record.source || backRecord.written != record.written ||
            backRecord.trusted != record.trusted)
            return ::testing::AssertionFailure() << "the record of " << name << " differs";
    }
    return ::testing::AssertionSuccess();
}

std::string FileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    return name;
}

// Until the file clock has passed what was written: then a copy is
// trusted, and made once.
void Settle() {
    const int64_t now = FileTimeNow();
    fixture::WaitUntil([&] { return FileTimeNow() > now; }, [] {}, std::chrono::seconds(2));
}

// A tree of count files, collected, with a journal begun on its state.
struct JournalTree {
    CollectorTree t;
    std::string path = t.tree.Path("state");
    StateJournal journal;

    explicit JournalTree(int count, const std::string& statePath = "") {
        if (!statePath.empty()) path = statePath;
        for (int i = 0; i < count; ++i) t.Write(FileName(i), "first " + std::to_string(i));
        Settle();
        if (t.Pass().copied != count) throw std::runtime_error("the first pass did not copy every file");
        if (journal.Begin(path, StateOf(t)) != 0) throw std::runtime_error("the journal did not begin");
        t.collector.MarkRecordsKept();
    }
    // Rewrites these files and collects them.
    void Change(const std::vector<int>& files, const std::string& content) {
        for (const int i : files) t.Write(FileName(i), content + " " + std::to_string(i));
        Settle();
        if (t.Pass().copied != static_cast<int>(files.size())) throw std::runtime_error("a change was not copied");
    }
    int Keep() {
        const int error = journal.Keep(t.collector, [this] { return StateOf(t); });
        if (error == 0) t.collector.MarkRecordsKept();
        return error;
    }
    off_t Size() const {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
    }
};

TEST(StateJournal, AppendsOnlyTheRecordsThatChanged) {
    JournalTree j(20);
    const off_t whole = j.Size();
    ASSERT_TRUE(ReadsAs(j.path, StateOf(j.t)));

    j.Change({3}, "second");
    EXPECT_FALSE(j.t.collector.AllRecordsChanged());
    EXPECT_EQ(Names(j.t.collector.ChangedRecordNames().begin(), j.t.collector.ChangedRecordNames().end()),
              Names{"f03.txt"});
    ASSERT_EQ(j.Keep(), 0);
    EXPECT_FALSE(j.t.collector.RecordsChanged());
    // One record's lines and the entry's own.
    EXPECT_GT(j.Size(), whole);
    EXPECT_LT(j.Size() - whole, 400);
    EXPECT_EQ(j.Size(), static_cast<off_t>(j.journal.Size()));
    EXPECT_TRUE(ReadsAs(j.path, StateOf(j.t)));

    // Nothing changed, nothing written.
    ASSERT_EQ(j.Keep(), 0);
    EXPECT_EQ(j.Size(), static_cast<off_t>(j.journal.Size()));

    // More than half of them: every record counts as changed, and a whole
    // state is written in place of the list.
    j.Change({0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}, "third");
    EXPECT_TRUE(j.t.collector.AllRecordsChanged());
    ASSERT_EQ(j.Keep(), 0);
    EXPECT_EQ(j.journal.Size(), j.journal.WholeSize());
    EXPECT_TRUE(ReadsAs(j.path, StateOf(j.t)));
}

// Appends grow the journal until it would pass twice the size of the
// state; then it is written whole again.
TEST(StateJournal, IsCompactedWhenItWouldPassTwiceTheSizeOfTheState) {
    JournalTree j(10);
    int compactions = 0;
    uint64_t before = j.journal.Size();
    for (int round = 0; round < 40; ++round) {
        j.Change({round % 3}, "round " + std::to_string(round));
        ASSERT_EQ(j.Keep(), 0) << round;
        if (j.journal.Size() < before) ++compactions;
        before = j.journal.Size();
        EXPECT_EQ(j.Size(), static_cast<off_t>(j.journal.Size())) << round;
        EXPECT_LE(j.journal.Size(), 2 * j.journal.WholeSize()) << round;
        ASSERT_TRUE(ReadsAs(j.path, StateOf(j.t))) << round;
    }
    EXPECT_GE(compactions, 3);
    EXPECT_EQ(fixture::Sorted(fixture::ListNames(j.t.tree.Root())), (Names{"result", "state", "target"}));
}

// A kill or a power cut in the middle of an append: whatever part of the
// entry reached the disk, and zeros where the length grew without the
// bytes, the journal reads as it did before the entry.
TEST(StateJournal, AnEntryCutAtAnyByteReadsAsTheStateBeforeIt) {
    JournalTree j(20);
    j.Change({3, 4}, "second");
    j.t.Write("new.txt", "a name not recorded before");
    Settle();
    ASSERT_EQ(j.t.Pass().copied, 1);
    ASSERT_EQ(j.Keep(), 0);
    const SavedWatch before = StateOf(j.t);
    const size_t lastBegins = j.journal.Size();
    j.Change({5, 6}, "third");
    ASSERT_EQ(j.Keep(), 0);
    const SavedWatch after = StateOf(j.t);
    const std::string whole = fixture::ReadFile(j.path);
    ASSERT_GT(whole.size(), lastBegins + 200);

    const std::string cut = j.t.tree.Path("cut");
    const auto write = [&](const std::string& text) {
        fixture::WriteFile(cut, text);
        chmod(cut.c_str(), 0600);
    };
    for (size_t length = lastBegins; length < whole.size(); ++length) {
        write(whole.substr(0, length));
        ASSERT_TRUE(ReadsAs(cut, before)) << "cut at " << length << " of " << whole.size();
    }
    write(whole);
    EXPECT_TRUE(ReadsAs(cut, after));
    const std::string kept = whole.substr(0, lastBegins);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"zeros in place of the entry", kept + std::string(whole.size() - lastBegins, '\0')},
        {"a page of zeros after the last entry", kept + std::string(4096, '\0')},
        {"a byte of the last entry changed",
         [&] {
             std::string text = whole;
             text[whole.size() - 3] ^= 0x20;
             return text;
         }()},
        {"the first bytes of its line, then zeros",
         kept + whole.substr(lastBegins, 4) + std::string(whole.size() - lastBegins - 4, '\0')},
        {"its first line changed, and nothing after it",
         [&] {
             std::string text = whole;
             text[lastBegins + 1] = 'x';
             return text;
         }()},
        {"its bytes zeros after its first line",
         [&] {
             std::string text = whole;
             const size_t payload = whole.find('\n', lastBegins) + 1;
             std::fill(text.begin() + static_cast<std::ptrdiff_t>(payload), text.end(), '\0');
             return text;
         }()},
    };
    for (const Case& c : cases) {
        write(c.text);
        EXPECT_TRUE(ReadsAs(cut, before)) << c.what;
    }
    // A damaged entry with another after it is no cut: the file is refused,
    // whether its bytes or its first line were damaged.
    j.Change({7}, "fourth");
    ASSERT_EQ(j.Keep(), 0);
    const std::string four = fixture::ReadFile(j.path);
    ASSERT_GT(four.size(), whole.size());
    for (const size_t at : {lastBegins - 3, lastBegins + 1, lastBegins + 7}) {
        std::string damaged = four;
        damaged[at] ^= 0x20;
        write(damaged);
        SavedWatch back;
        std::string problem;
        EXPECT_EQ(LoadWatchState(cut, back, problem), EINVAL) << "damaged at " << at;
        EXPECT_EQ(problem, "an entry of it is damaged") << "damaged at " << at;
    }
}

// Entries as a journal may hold them beside records: a record forgotten,
// and lines that only a whole state may hold.
TEST(StateJournal, ReadsForgottenRecordsAndRefusesDirectoriesInALaterEntry) {
    fixture::TempTree tree;
    const std::string path = tree.Path("state");
    SavedWatch state;
    state.target = "/t";
    state.result = "/r";
    state.since = 7;
    Collector::CopyRecord record;
    record.sourceRelative = "a";
    state.records = {{"a", record}, {"b", record}};
    ASSERT_EQ(SaveWatchState(path, state), 0);
    const std::string whole = fixture::ReadFile(path);
    const auto append = [&](const std::string& payload) {
        fixture::WriteFile(path, whole + stateformat::EntryLine(payload) + payload);
        chmod(path.c_str(), 0600);
    };
    append(stateformat::ForgetLine("a"));
    SavedWatch expected = state;
    expected.records.erase(expected.records.begin());
    EXPECT_TRUE(ReadsAs(path, expected));
    for (const std::string& payload : {std::string("target /elsewhere\n"), std::string("since 1\n"),
                                       std::string("record c\nsource c\n"), std::string("record c")}) {
        append(payload);
        SavedWatch back;
        std::string problem;
        EXPECT_EQ(LoadWatchState(path, back, problem), EINVAL) << payload;
    }
}

// A pass that ends early, before it copies, as soon as it is asked.
struct StoppedAtOnce : PassProgress {
    bool IsStopRequested() override { return true; }
};

// Every record loses its trust at once (the queue overflowed) and the pass
// is stopped before it copies again: all of it is kept, so that a restart
// copies again what may have been cut through.
TEST(StateJournal, KeepsTheTrustThatEveryRecordLostAtOnce) {
    JournalTree j(12);
    j.Change({0}, "second");
    ASSERT_EQ(j.Keep(), 0);
    ASSERT_TRUE(j.t.collector.Records().at("f00.txt").trusted);

    PassRequest request = j.t.Request();
    request.changes.emplace();
    request.changes->MarkEverything(EverythingReason::overflow);
    StoppedAtOnce stop;
    ASSERT_EQ(j.t.collector.Run(request, &stop).ending, PassOutcome::stopped);
    EXPECT_TRUE(j.t.collector.AllRecordsChanged());
    ASSERT_EQ(j.Keep(), 0);
    SavedWatch back;
    std::string problem;
    ASSERT_EQ(LoadWatchState(j.path, back, problem), 0) << problem;
    ASSERT_EQ(back.records.size(), 12u);
    for (const auto& [name, record] : back.records) EXPECT_FALSE(record.trusted) << name;
}

// A file removed while the run goes on is written whole again, not
// appended to where no one will read it.
TEST(StateJournal, WritesTheWholeStateAgainWhenItsFileWasRemoved) {
    JournalTree j(8);
    ASSERT_EQ(unlink(j.path.c_str()), 0);
    j.Change({2}, "second");
    ASSERT_EQ(j.Keep(), 0);
    EXPECT_TRUE(ReadsAs(j.path, StateOf(j.t)));
}

// Names of a hundred bytes, so that what changes in twenty records takes
// more than the slack of a page.
std::string LongName(int i) { return std::string(100, 'n') + FileName(i); }

TEST(StateJournal, ADiskThatFillsUpLeavesTheFileReadingAsBeforeAndTheStateIsKeptOnceThereIsRoom) {
    CollectorTree t;
    fixture::SmallDisk disk(t.tree.Path("small"));
    const std::string path = disk.Path() + "/state";
    for (int i = 0; i < 60; ++i) t.Write(LongName(i), "first");
    Settle();
    ASSERT_EQ(t.Pass().copied, 60);
    StateJournal journal;
    ASSERT_EQ(journal.Begin(path, StateOf(t)), 0);
    t.collector.MarkRecordsKept();
    const SavedWatch before = StateOf(t);
    const std::string bytesBefore = fixture::ReadFile(path);
    {
        // The rest of the disk taken.
        const int filler = open((disk.Path() + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);
    }
    for (int i = 0; i < 20; ++i) t.Write(LongName(i), "second");
    Settle();
    ASSERT_EQ(t.Pass().copied, 20);
    ASSERT_FALSE(t.collector.AllRecordsChanged());
    const auto whole = [&] { return StateOf(t); };

    // The append fails and is taken back.
    EXPECT_EQ(journal.Keep(t.collector, whole), ENOSPC);
    EXPECT_EQ(fixture::ReadFile(path), bytesBefore);
    EXPECT_TRUE(ReadsAs(path, before));
    // A whole state cannot be written either: the file is replaced, never
    // written over, so the old one stays whole.
    EXPECT_EQ(SaveWatchState(path, StateOf(t)), ENOSPC);
    EXPECT_EQ(fixture::ReadFile(path), bytesBefore);
    EXPECT_EQ(fixture::Sorted(fixture::ListNames(disk.Path())), (Names{"filler", "state"}));

    disk.Grow();
    EXPECT_EQ(journal.Keep(t.collector, whole), 0);
    EXPECT_TRUE(ReadsAs(path, StateOf(t)));
}

// A name of nobody's: made by nobody, as a process of theirs would.
void AsNobody(const std::function<void()>& make) {
    ASSERT_EQ(fixture::RunUnprivileged([&] {
                  make();
                  return 0;
              }),
              0);
}

// In a directory that every user shares: what the user's own killed saves
// left goes, whether marked temporary files or an earlier version's saves
// of this state; other users' files, other states', and files that merely
// look like saves stay.
TEST(StateJournal, BeginsByRemovingWhatTheUsersKilledSavesOfItLeft) {
    fixture::TempTree tree;
    const std::string shared = tree.Path("shared");
    fixture::MakeDir(shared);
    chmod(shared.c_str(), 01777);
    chmod(tree.Root().c_str(), 0755);
    HeldDirectory directory;
    ASSERT_EQ(directory.Open(shared, 0), 0);
    const std::string earlier = "quillmere watch state 1\ntarget /t\nresult /r\nsince 1\nend\n";
    const auto plant = [&](const std::string& name, const std::string& text) {
        fixture::WriteFile(shared + "/" + name, text);
        chmod((shared + "/" + name).c_str(), 0600);
    };
    const std::string abandoned = fixture::AbandonedTemporaryFile(directory, "half a state");
    plant("state.0123abcd.new", earlier);
    plant("state.89abcdef.new", "the user's own notes\n");
    plant("other.0123abcd.new", earlier);
    plant("state.0123abcd.old", earlier);
    std::string nobodysTemporary;
    int names[2];
    ASSERT_EQ(pipe(names), 0);
    AsNobody([&] {
        const int fd = open((shared + "/state.fedcba98.new").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || write(fd, earlier.data(), earlier.size()) != static_cast<ssize_t>(earlier.size())) _exit(1);
        close(fd);
        HeldDirectory own;
        TemporaryFile file;
        if (own.Open(shared, 0) != 0 || file.Create(own, 0600, TemporaryNaming::named) != 0) _exit(2);
        if (write(names[1], file.Name().data(), file.Name().size()) != static_cast<ssize_t>(file.Name().size()))
            _exit(3);
        _exit(0);  // as a kill leaves it
    });
    close(names[1]);
    char name[256] = {};
    ASSERT_GT(read(names[0], name, sizeof name - 1), 0);
    close(names[0]);
    nobodysTemporary = name;

    StateJournal journal;
    SavedWatch state;
    state.target = "/t";
    state.result = "/r";
    ASSERT_EQ(journal.Begin(shared + "/state", state), 0);
    EXPECT_EQ(fixture::Sorted(fixture::ListNames(shared)),
              fixture::Sorted({"state", "state.89abcdef.new", "other.0123abcd.new", "state.0123abcd.old",
                               "state.fedcba98.new", nobodysTemporary}));
    (void)abandoned;
}

}  // namespace
