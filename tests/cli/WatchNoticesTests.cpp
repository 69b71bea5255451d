// What the watch says about how it sees the tree, over a run of ticks: each
// condition once when it begins, again only after it went away and came
// back, and a polled part that comes or goes said anew.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "InotifySettings.h"
#include "Language.h"
#include "UserNamespace.h"
#include "WatchNotices.h"
#include "WatchTexts.h"

namespace {

using Lines = std::vector<std::string>;

// A default sight stands for a tree whose changes are all reported. Fed to Update it yields no
// line, but it ends what was said before, so a condition that starts after it is told again.
WatchSight Sees() { return WatchSight(); }

// The 2 seconds set here are what the expected texts spell as "every 2 seconds". wholeTree keeps
// its default, so the notice names the parts given in the list.
WatchSight PollsParts(std::vector<BlindPart> parts) {
    WatchSight sight;
    sight.polling = true;
    sight.pollSeconds = 2;
    sight.blindParts = std::move(parts);
    return sight;
}

// Builds on PollsParts, which sets 2 seconds, so pollSeconds has to be assigned after that call or
// the caller's number would be lost.
WatchSight PollsWholeTree(int seconds, std::vector<BlindPart> parts = {}) {
    WatchSight sight = PollsParts(std::move(parts));
    sight.wholeTree = true;
    sight.pollSeconds = seconds;
    return sight;
}

// Lays a limit over a copy of the given sight, so a row can have a polled share and an exhausted
// limit at once. The interval goes to limitSeconds, apart from the pollSeconds of the polled
// parts.
WatchSight Limited(WatchLimit limit, int error, WatchSight sight = WatchSight(), int seconds = 1) {
    sight.limit = limit;
    sight.limitError = error;
    sight.limitSeconds = seconds;
    return sight;
}

// The first and third values are what the notice shows, as in '/srv/tree/share' (nfs4).
const BlindPart kShare{"/srv/tree/share", "share", "nfs4"};
const BlindPart kMirror{"/srv/tree/mirror", "mirror", "fuse.bindfs"};

// The polled parts are told as one line for the whole set. Going from the share alone to share and
// mirror gives a line naming both, and losing the mirror gives the line for the share again,
// though the share itself never went away. The limit is tracked apart from this: when watches run
// out while the share is still polled, only the limit's line is due.
TEST(WatchNotices, EachConditionIsSaidOnceAndAgainOnlyAfterItWentAwayAndCameBack) {
    const std::string sharePolled =
        "The system does not report every change on '/srv/tree/share' (nfs4), so it is checked every 2 seconds. "
        "Use --poll to change that.";
    const std::string bothPolled =
        "The system does not report every change on '/srv/tree/share' (nfs4) and '/srv/tree/mirror' (fuse.bindfs), "
        "so they are checked every 2 seconds. Use --poll to change that.";
    // Their words are the engine's, read with the machine's settings; what
    // is tested here is when they are said.
    const std::string watchesOut = LimitText(WatchLimit::watches, ENOSPC, 1);
    // Same limit and same error as above, but 20 seconds in place of 1. The changed interval alone
    // is enough for the notice to be said again.
    const std::string watchesOutSlower = LimitText(WatchLimit::watches, ENOSPC, 20);
    const std::string instancesOut = LimitText(WatchLimit::instances, EMFILE, 1);
    // The rows form one sequence and cannot be reordered or run alone: "still" expects nothing
    // only because the row before it has already said the line. From "instances out" on, the share
    // is no longer in the sight, and its going is not announced.
    const struct {
        const char* tick;
        WatchSight sight;
        Lines said;
    } ticks[] = {
        {"sees all", Sees(), {}},
        {"a share mounted", PollsParts({kShare}), {sharePolled}},
        {"still", PollsParts({kShare}), {}},
        {"a mirror besides", PollsParts({kShare, kMirror}), {bothPolled}},
        {"the mirror gone", PollsParts({kShare}), {sharePolled}},
        {"the share gone", Sees(), {}},
        {"the share back", PollsParts({kShare}), {sharePolled}},
        {"watches run out", Limited(WatchLimit::watches, ENOSPC, PollsParts({kShare})), {watchesOut}},
        {"still out", Limited(WatchLimit::watches, ENOSPC, PollsParts({kShare})), {}},
        // A whole pass of the tree took 2 s: it is checked less often, and
        // says so.
        {"passes grew long", Limited(WatchLimit::watches, ENOSPC, PollsParts({kShare}), 20), {watchesOutSlower}},
        {"still as long", Limited(WatchLimit::watches, ENOSPC, PollsParts({kShare}), 20), {}},
        {"instances out", Limited(WatchLimit::instances, EMFILE), {instancesOut}},
        {"enough again", Sees(), {}},
        {"watches out again", Limited(WatchLimit::watches, ENOSPC), {watchesOut}},
    };
    // One object lives through all the ticks, since it holds what was said last. A new one per row
    // would repeat the line at every "still" row.
    WatchNotices notices;
    for (const auto& t : ticks) EXPECT_EQ(notices.Update(t.sight), t.said) << t.tick;
}

// With wholeTree set, the text leaves out the parts and their file systems. The second Update
// drops the share from the list and still expects no line, because what would be said is
// unchanged.
TEST(WatchNotices, AWholeTreePolledIsSaidSoWhateverItsFileSystems) {
    WatchNotices notices;
    const Lines said = {"The whole tree is checked every 5 seconds, besides the changes the system reports."};
    EXPECT_EQ(notices.Update(PollsWholeTree(5, {kShare})), said);
    EXPECT_EQ(notices.Update(PollsWholeTree(5)), Lines{});
    // Asks for the text directly, with no memory of earlier ticks, to check the wording for an
    // interval of 1: "every second", not "every 1 seconds".
    EXPECT_EQ(PollingNotice(PollsWholeTree(1)),
              "The whole tree is checked every second, besides the changes the system reports.");
}

// Starts from the real setting, which brings the names and file paths, then replaces the numbers
// so that the expected texts hold on every machine. A namespaceValue of -1 means there is no
// namespace limit to tell, and a value of -1 makes the text leave out the "= number" part.
InotifySetting Machine(WatchLimit limit, long value) {
    InotifySetting setting = InotifySettingOf(limit);
    setting.value = value;
    setting.namespaceValue = -1;
    return setting;
}

// Gives both limits: with 8192 and 10 the text shows both and advises raising the namespace's
// setting. An own limit of 0 is a real value and is printed as "= 0"; only -1 stands for none.
InotifySetting InNamespace(WatchLimit limit, long machine, long own) {
    InotifySetting setting = Machine(limit, machine);
    setting.namespaceValue = own;
    return setting;
}

// The limit said plainly: which limit of the user's, the setting with its
// value and file (the user namespace's own where it is the lower), and how
// often the tree is looked at instead; never the system's words for a full
// disk that inotify borrows.
TEST(WatchNotices, ALimitIsSaidWithItsSettingItsValueAndHowOftenTheTreeIsLookedAt) {
    using W = WatchLimit;
    // Each text is made while the table is built, in the language then in force, so the English
    // rows must come before the switch to Japanese below.
    const struct {
        const char* what;
        std::string said, expected;
    } cases[] = {
        {"watches", LimitText(W::watches, ENOSPC, 1, Machine(W::watches, 8192)),
         "The inotify watch limit for this user is reached: fs.inotify.max_user_watches = 8192 "
         "(/proc/sys/fs/inotify/max_user_watches). Changes in some directories are not reported, so the whole tree "
         "is looked at every second. Raise fs.inotify.max_user_watches to watch every directory."},
        {"watches, no error number known, every 20 s", LimitText(W::watches, 0, 20, Machine(W::watches, 8192)),
         "The inotify watch limit for this user is reached: fs.inotify.max_user_watches = 8192 "
         "(/proc/sys/fs/inotify/max_user_watches). Changes in some directories are not reported, so the whole tree "
         "is looked at every 20 seconds. Raise fs.inotify.max_user_watches to watch every directory."},
        {"watches of a user namespace", LimitText(W::watches, ENOSPC, 1, InNamespace(W::watches, 8192, 10)),
         "The inotify watch limit for this user is reached: fs.inotify.max_user_watches = 8192 "
         "(/proc/sys/fs/inotify/max_user_watches), and in this user namespace user.max_inotify_watches = 10 "
         "(/proc/sys/user/max_inotify_watches). Changes in some directories are not reported, so the whole tree is "
         "looked at every second. Raise user.max_inotify_watches to watch every directory."},
        {"watches, the setting unreadable", LimitText(W::watches, ENOSPC, 1, Machine(W::watches, -1)),
         "The inotify watch limit for this user is reached: fs.inotify.max_user_watches "
         "(/proc/sys/fs/inotify/max_user_watches). Changes in some directories are not reported, so the whole tree "
         "is looked at every second. Raise fs.inotify.max_user_watches to watch every directory."},
        {"instances", LimitText(W::instances, EMFILE, 5, Machine(W::instances, 128)),
         "The inotify instance limit for this user is reached: fs.inotify.max_user_instances = 128 "
         "(/proc/sys/fs/inotify/max_user_instances). No change is reported, so the whole tree is looked at every 5 "
         "seconds. Raise fs.inotify.max_user_instances to watch the tree."},
        {"instances of a user namespace", LimitText(W::instances, EMFILE, 1, InNamespace(W::instances, 128, 0)),
         "The inotify instance limit for this user is reached: fs.inotify.max_user_instances = 128 "
         "(/proc/sys/fs/inotify/max_user_instances), and in this user namespace user.max_inotify_instances = 0 "
         "(/proc/sys/user/max_inotify_instances). No change is reported, so the whole tree is looked at every "
         "second. Raise user.max_inotify_instances to watch the tree."},
        // No setting helps the kernel's memory or the system's open files.
        {"the kernel's memory", LimitText(W::watches, ENOMEM, 1, Machine(W::watches, 8192)),
         "No inotify watch could be added (Cannot allocate memory). Changes in some directories are not reported, "
         "so the whole tree is looked at every second."},
        {"the system's open files", LimitText(W::instances, ENFILE, 1, Machine(W::instances, 128)),
         "No inotify instance could be made (Too many open files in system). No change is reported, so the whole "
         "tree is looked at every second."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.said, c.expected) << c.what;
        // ENOSPC is the error for exhausted watches, and its system text speaks of a full disk.
        // The memory and open files rows do quote the system's words, so this guards against
        // quoting them for ENOSPC as well.
        EXPECT_EQ(c.said.find("No space left"), std::string::npos) << c.what;
    }
    // In Japanese the same parts, the setting's name and file as they are.
    const Language before = ProgramLanguage();
    // The language belongs to the whole program, so both texts are made first and the earlier
    // language is put back before anything is compared. Left on Japanese, later tests that expect
    // English would fail.
    SetProgramLanguage(Language::japanese);
    const std::string japanese = LimitText(W::watches, ENOSPC, 1, InNamespace(W::watches, 8192, 10));
    const std::string japaneseMemory = LimitText(W::watches, ENOMEM, 3, Machine(W::watches, 8192));
    SetProgramLanguage(before);
    EXPECT_EQ(japanese,
              "このﾕｰｻﾞｰの inotify の監視数が上限に達しました: fs.inotify.max_user_watches = 8192 "
              "(/proc/sys/fs/inotify/max_user_watches)、このﾕｰｻﾞｰ名前空間では user.max_inotify_watches = 10 "
              "(/proc/sys/user/max_inotify_watches)。一部のﾃﾞｨﾚｸﾄﾘの変更が通知されないため 監視ﾃﾞｨﾚｸﾄﾘ ﾂﾘｰ全体を "
              "1 秒ごとに調べます。すべてのﾃﾞｨﾚｸﾄﾘを監視するには user.max_inotify_watches を増やしてください。");
    // Unlike the English text for ENOMEM, this one does not carry the system's message in
    // brackets.
    EXPECT_EQ(japaneseMemory,
              "inotify の監視を追加できません。一部のﾃﾞｨﾚｸﾄﾘの変更が通知されないため 監視ﾃﾞｨﾚｸﾄﾘ ﾂﾘｰ全体を 3 "
              "秒ごとに調べます。");
    // The settings as this machine has them, read from their files.
    const InotifySetting read = InotifySettingOf(W::watches);
    // Compared with what the file holds now, as the limit differs from machine to machine.
    EXPECT_EQ(read.value, fixture::ReadProcSys("/proc/sys/fs/inotify/max_user_watches"));
    EXPECT_EQ(InotifySettingOf(W::instances).value, fixture::ReadProcSys("/proc/sys/fs/inotify/max_user_instances"));
}

// A user namespace's own lower limit is what the notice names; the
// machine's stays beside it. Read in a child that enters a namespace.
TEST(WatchNotices, TheSettingsReadInAUserNamespaceNameItsOwnLowerLimit) {
    QM_SKIP_UNDER_THREAD_SANITIZER();
    const long machine = fixture::ReadProcSys("/proc/sys/fs/inotify/max_user_watches");
    // The lambda runs in the child, where a failed EXPECT would not reach this process, so each
    // check returns its own number and the parent tests the status. The machine's value is read
    // before the child starts, and inside the namespace it must still read the same while the own
    // limit reads 7.
    const int status = fixture::RunInUserNamespace(fixture::InotifyLimits::Watches(7), [&] {
        const InotifySetting s = InotifySettingOf(WatchLimit::watches);
        if (s.value != machine) return 1;
        if (s.namespaceValue != 7) return 2;
        const std::string text = LimitText(WatchLimit::watches, ENOSPC, 1);
        if (text.find("user.max_inotify_watches = 7 (/proc/sys/user/max_inotify_watches)") == std::string::npos)
            return 3;
        if (text.find("Raise user.max_inotify_watches") == std::string::npos) return 4;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
