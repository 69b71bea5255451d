// What the collector does with a file or a directory of the tree that it
// cannot read. Refused by its permissions, a file gives way to the next
// newest of its name, as a full pass would leave it, and a directory holds
// nothing; each is named once while it stays as it is, and counted among
// the files not collected. Anything else that keeps it from a file or a
// directory (here the descriptors running out) is an error of the pass
// that names it and its cause: no older file stands in for it, nothing is
// recorded for it, and the next pass tries it again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CollectorFixture.h"
#include "Language.h"
#include "Privileges.h"
#include "TreeMembership.h"
#include "WatchTexts.h"

namespace {

using fixture::CollectorTree;
using Names = std::vector<std::string>;

// Checks made in a child, which has no test of its own to fail: each that
// fails is said on standard error and makes the child's status 1.
struct ChildChecks {
    int status = 0;
    void operator()(bool holds, const std::string& what) {
        if (holds) return;
        std::fprintf(stderr, "%s\n", what.c_str());
        status = 1;
    }
};

// The paths of what a pass could not read that it had not told of before,
// and of all it could not read.
Names Told(const PassOutcome& outcome) {
    Names paths;
    for (const PassError& file : outcome.unreadable)
        if (!file.repeated) paths.push_back(file.path);
    return fixture::Sorted(paths);
}

Names Met(const PassOutcome& outcome) {
    Names paths;
    for (const PassError& file : outcome.unreadable) paths.push_back(file.path);
    return fixture::Sorted(paths);
}

TEST(ReadFailure, UnreadableFilesAndDirectoriesAreNamedOnceWhileTheyStaySoAndCountedAsNotCollected) {
    CollectorTree t;
    const int64_t base = t.since + 10 * fixture::kSecond;
    fixture::SetWriteTimeNs(t.Write("a/dup.txt", "older"), base);
    const std::string newest = t.Write("b/dup.txt", "newest");
    fixture::SetWriteTimeNs(newest, base + fixture::kSecond);
    const std::string lone = t.Write("lone.bin", "lone");
    t.Write("ok.txt", "ok");
    const std::string shut = t.target + "/shut", listedOnly = t.target + "/listed-only",
                      searchedOnly = t.target + "/searched-only";
    t.Write("shut/inside.txt", "inside");
    t.Write("listed-only/x.txt", "x");
    t.Write("searched-only/y.txt", "y");
    // Their owner is the unprivileged user, who may change them, but not
    // read them.
    for (const auto& [path, mode] : std::vector<std::pair<std::string, unsigned>>{
             {newest, 0}, {lone, 0}, {shut, 0}, {listedOnly, 0444}, {searchedOnly, 0111}}) {
        ASSERT_EQ(chown(path.c_str(), fixture::kNobody, fixture::kNobody), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }
    ASSERT_EQ(chown(t.result.c_str(), fixture::kNobody, fixture::kNobody), 0);
    const Names unreadable = fixture::Sorted({newest, lone, shut, listedOnly, searchedOnly});

    const int status = fixture::RunUnprivileged([&] {
        ChildChecks check;
        Collector collector;
        PassOutcome outcome = collector.Run(t.Request());
        check(outcome.ending == PassOutcome::completed, "the first pass did not complete");
        check(Told(outcome) == unreadable, "the first pass did not name each unreadable file and directory");
        for (const PassError& file : outcome.unreadable) {
            check(file.error == EACCES, file.path + ": not a refusal");
            check(FileErrorText(file.error, file.path).find(file.path) != std::string::npos, "unnamed: " + file.path);
        }
        check(outcome.errors.empty(), "an unreadable file made an error");
        check(outcome.copied == 2 && fixture::ReadFile(t.InResult("dup.txt")) == "older" &&
                  fixture::ReadFile(t.InResult("ok.txt")) == "ok",
              "the newest readable files were not the ones collected");
        check(fixture::Sorted(fixture::ListNames(t.result)) == Names{"dup.txt", "ok.txt"}, "more was collected");
        check(outcome.NotCollected() == 5,
              "not counted among the files not collected: " + std::to_string(outcome.NotCollected()));

        // Nothing changed: met again, neither told nor counted again.
        outcome = collector.Run(t.Request());
        check(Met(outcome) == unreadable, "the second pass did not meet them all again");
        check(Told(outcome).empty() && outcome.NotCollected() == 0, "the second pass told them again");

        // Written again, or its permissions changed, while it stays
        // unreadable: a change, told again.
        check(chmod(newest.c_str(), 0200) == 0 && chmod(shut.c_str(), 0300) == 0, "cannot change them");
        fixture::WriteFile(newest, "newest, again");
        fixture::SetWriteTimeNs(newest, base + 2 * fixture::kSecond);
        outcome = collector.Run(t.Request());
        check(Met(outcome) == unreadable, "the third pass did not meet them all again");
        check(Told(outcome) == fixture::Sorted({newest, shut}), "the third pass did not tell the two changed alone");
        check(fixture::ReadFile(t.InResult("dup.txt")) == "older", "the third pass changed the copy");

        // Readable again: collected, and its older namesake left out now.
        check(chmod(newest.c_str(), 0644) == 0, "cannot open it");
        outcome = collector.Run(t.Request());
        check(Met(outcome) == fixture::Sorted({lone, shut, listedOnly, searchedOnly}), "it is still unreadable");
        check(outcome.copied == 1 && fixture::ReadFile(t.InResult("dup.txt")) == "newest, again",
              "the newest was not collected once readable");
        check(outcome.notKept == 1 && outcome.NotCollected() == 1, "its older namesake was not counted");
        return check.status;
    });
    EXPECT_EQ(status, 0);
}

// A pass's progress that, once the walk has begun, takes every descriptor
// left, as another thread of the program might, and lets them go once the
// walk has ended.
class DescriptorHog : public PassProgress {
public:
    // From the asking-th question whether to stop: the walk asks before
    // each directory it lists, the root first.
    explicit DescriptorHog(int asking = 1) : m_asking(asking) {}
    ~DescriptorHog() override { LetGo(); }
    bool IsStopRequested() override {
        if (--m_asking == 0)
            for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) m_fds.push_back(fd);
        return false;
    }
    void OnListed(int, uint64_t) override { LetGo(); }
    void LetGo() {
        for (const int fd : m_fds) close(fd);
        m_fds.clear();
    }

private:
    int m_asking;
    std::vector<int> m_fds;
};

// Forty names, each with an older file in one directory and a newer one in
// another, walked after it. With every limit of descriptors from none left
// upwards, and with the descriptors taken from it in the middle of the
// walk, the pass collects what it can, and whatever it could not open (the
// result, the tree, a directory of it, a source, a copy) is an error that
// names it and the cause; no name ever holds the older file's bytes, and
// once the descriptors are back the next pass, told of no change, collects
// the rest.
TEST(ReadFailure, ShortOfDescriptorsNoOlderFileStandsInAndTheNextPassTakesWhatThisOneCouldNot) {
    CollectorTree t;
    constexpr int kNames = 40;
    constexpr int kMostSpare = 24;
    const int64_t base = t.since + 10 * fixture::kSecond;
    auto name = [](int i) { return "f" + std::to_string(i) + ".txt"; };
    // The walk takes the root's subdirectories in the order the system
    // lists them: the older files go into the first.
    fixture::MakeDir(t.target + "/a");
    fixture::MakeDir(t.target + "/b");
    const Names walked = fixture::ListNames(t.target);
    ASSERT_EQ(walked.size(), 2u);
    const std::string& older = walked[0];
    const std::string& newer = walked[1];
    for (int i = 0; i < kNames; ++i) {
        fixture::SetWriteTimeNs(t.Write(older + "/" + name(i), "older " + name(i)), base);
        fixture::SetWriteTimeNs(t.Write(newer + "/" + name(i), "newer " + name(i)), base + fixture::kSecond);
    }
    // What each limit met, as bits of the child's status.
    enum Met { kFailed = 1, kDirectories = 2, kTreeDirectory = 4, kSource = 8, kCopy = 16 };
    int metInAll = 0;
    // Below 0: with descriptors to spare, but taken by another part of the
    // program while the tree is walked: before the first directory below
    // the root (-1) or the second (-2).
    for (int spare = -2; spare <= kMostSpare; ++spare) {
        for (const std::string& copy : fixture::ListNames(t.result)) fixture::RemoveFile(t.InResult(copy));
        const int status = fixture::RunInChild([&] {
            ChildChecks check;
            int met = 0;
            // The cause is read in the C library's words.
            SetProgramLanguage(Language::english);
            // The undefined-behaviour sanitizer looks at a dynamic type the
            // first time through a pipe of its own, which no descriptor
            // would be left for: a pass with descriptors to spare shows it
            // every type the pass uses.
            const std::string warmUp = t.tree.Path("warm-up-" + std::to_string(spare));
            fixture::MakeDir(warmUp);
            Collector warming;
            warming.SetCopyWorkers(4);
            warming.Run(WholeTreePass(t.target, fixture::Resolved(warmUp), t.since));
            DescriptorHog hog(spare == -1 ? 2 : spare == -2 ? 3 : 0);
            hog.LetGo();
            static_cast<PassProgress&>(hog).OnBytesCopied(0);
            Collector collector;
            collector.SetCopyWorkers(4);
            struct rlimit limit;
            getrlimit(RLIMIT_NOFILE, &limit);
            const rlimit raised = limit;
            limit.rlim_cur = fixture::LimitOfDescriptorsLeaving(spare < 0 ? kMostSpare : spare);
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 125;
            PassOutcome outcome = collector.Run(t.Request(), &hog);
            hog.LetGo();
            setrlimit(RLIMIT_NOFILE, &raised);

            const std::string at = " with " + std::to_string(spare) + " spare: ";
            for (const std::string& copy : fixture::ListNames(t.result))
                check(fixture::ReadFile(t.InResult(copy)) == "newer " + copy, at + copy + " holds another file");
            check(outcome.unreadable.empty(), at + "a shortage was taken for an unreadable file");
            check((outcome.copied < kNames) == outcome.Failed(), at + "the pass did not say it failed, or why");
            for (const PassError& error : outcome.errors) {
                check(error.error == EMFILE, at + error.path + ": " + std::strerror(error.error));
                const std::string text = FileErrorText(error.error, error.path);
                check(
                    text.find(error.path) != std::string::npos && text.find("Too many open files") != std::string::npos,
                    at + "the error does not name its file and cause: " + text);
                check(text.find(ResultInTreeText()) == std::string::npos, at + "a shortage was taken for a refusal");
                if (error.path == t.target || error.path == fixture::Resolved(t.result))
                    met |= kDirectories;
                else if (error.path == t.target + "/" + older || error.path == t.target + "/" + newer)
                    met |= kTreeDirectory;
                else if (error.path.rfind(t.target + "/", 0) == 0)
                    met |= kSource;
                else if (error.path.rfind(fixture::Resolved(t.result) + "/", 0) == 0)
                    met |= kCopy;
                else
                    check(false, at + "an error names what is neither the tree's nor the result's: " + error.path);
            }
            // Nothing changed in the tree since: what was not collected is
            // tried again all the same.
            PassRequest nothingChanged = t.Request();
            nothingChanged.changes = ChangeSet();
            outcome = collector.Run(nothingChanged);
            check(outcome.ending == PassOutcome::completed, at + "the pass after did not complete");
            check(fixture::ListNames(t.result).size() == static_cast<size_t>(kNames),
                  at + "the pass after did not collect every name");
            for (const std::string& copy : fixture::ListNames(t.result))
                check(fixture::ReadFile(t.InResult(copy)) == "newer " + copy, at + copy + " holds another file after");
            return check.status | met;
        });
        ASSERT_GE(status, 0) << spare;
        ASSERT_EQ(status & kFailed, 0) << "with " << spare << " descriptors to spare (below 0: taken in the walk)";
        metInAll |= status;
    }
    // Every place a descriptor is taken ran short at one limit or another.
    EXPECT_EQ(metInAll, kDirectories | kTreeDirectory | kSource | kCopy);
}

// Short of descriptors when a result is chosen, whether it lies in the
// tree may not be told: a result outside is not refused (a refusal's text
// would blame the directories), and the passes, which test again, put
// nothing into the tree and say why they could not look.
TEST(ReadFailure, AShortageWhenTheResultIsChosenIsLeftToThePassesNotTakenForARefusal) {
    CollectorTree t;
    const std::string inside = t.target + "/inner", outside = fixture::Resolved(t.result);
    fixture::MakeDir(inside);
    t.Write("a.txt", "a");
    const int status = fixture::RunInChild([&] {
        ChildChecks check;
        Collector collector;
        check(IsTreeMemberNow(t.target, inside) && !IsTreeMemberNow(t.target, outside), "the rule itself is broken");
        struct rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        const rlimit raised = limit;
        for (int spare = 0; spare <= 4; ++spare) {
            const std::string at = "with " + std::to_string(spare) + " spare: ";
            limit.rlim_cur = fixture::LimitOfDescriptorsLeaving(spare);
            setrlimit(RLIMIT_NOFILE, &limit);
            const bool member = IsTreeMemberNow(t.target, outside);
            const PassOutcome in = collector.Run(WholeTreePass(t.target, inside, t.since));
            setrlimit(RLIMIT_NOFILE, &raised);
            check(!member, at + "a shortage was taken for a result in the tree");
            // Refused where it could tell, failed where it could not.
            check(in.ending == PassOutcome::resultRefused ||
                      (in.ending == PassOutcome::failed && !in.errors.empty() && in.errors[0].error == EMFILE),
                  at + "the pass did not say it was short of descriptors");
            check(fixture::ListNames(inside).empty(), at + "something was put into the tree");
        }
        check(collector.Run(WholeTreePass(t.target, inside, t.since)).ending == PassOutcome::resultRefused,
              "a result in the tree was not refused by the pass");
        return check.status;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
