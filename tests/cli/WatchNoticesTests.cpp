// What the watch says about how it sees the tree, over a run of ticks: each
// condition once when it begins, again only after it went away and came
// back, and a polled part that comes or goes said anew.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "WatchNotices.h"

namespace {

using Lines = std::vector<std::string>;

WatchSight Sees() { return WatchSight(); }

WatchSight PollsParts(std::vector<BlindPart> parts) {
    WatchSight sight;
    sight.polling = true;
    sight.pollSeconds = 2;
    sight.blindParts = std::move(parts);
    return sight;
}

WatchSight PollsWholeTree(int nSeconds, std::vector<BlindPart> parts = {}) {
    WatchSight sight = PollsParts(std::move(parts));
    sight.wholeTree = true;
    sight.pollSeconds = nSeconds;
    return sight;
}

WatchSight Limited(WatchLimit limit, int nError, WatchSight sight = WatchSight(), int seconds = 1) {
    sight.limit = limit;
    sight.limitError = nError;
    sight.limitSeconds = seconds;
    return sight;
}

const BlindPart kShare{"/srv/tree/share", "share", "nfs4"};
const BlindPart kMirror{"/srv/tree/mirror", "mirror", "fuse.bindfs"};

TEST(WatchNotices, EachConditionIsSaidOnceAndAgainOnlyAfterItWentAwayAndCameBack) {
    const std::string sharePolled =
        "The system does not report every change on '/srv/tree/share' (nfs4), so it is checked every 2 seconds. "
        "Use --poll to change that.";
    const std::string bothPolled =
        "The system does not report every change on '/srv/tree/share' (nfs4) and '/srv/tree/mirror' (fuse.bindfs), "
        "so they are checked every 2 seconds. Use --poll to change that.";
    const std::string watchesOut =
        "No inotify watch is left for this user (No space left on device), so changes in some directories are not "
        "seen and the whole tree is checked every second. Raise fs.inotify.max_user_watches to watch it.";
    const std::string watchesOutSlower =
        "No inotify watch is left for this user (No space left on device), so changes in some directories are not "
        "seen and the whole tree is checked every 20 seconds. Raise fs.inotify.max_user_watches to watch it.";
    const std::string instancesOut =
        "No inotify instance is left for this user (Too many open files), so changes are not seen and the whole tree "
        "is checked every second. Raise fs.inotify.max_user_instances to watch it.";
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
    CWatchNotices notices;
    for (const auto& t : ticks) EXPECT_EQ(notices.Update(t.sight), t.said) << t.tick;
}

TEST(WatchNotices, AWholeTreePolledIsSaidSoWhateverItsFileSystems) {
    CWatchNotices notices;
    const Lines said = {"The whole tree is checked every 5 seconds, besides the changes the system reports."};
    EXPECT_EQ(notices.Update(PollsWholeTree(5, {kShare})), said);
    EXPECT_EQ(notices.Update(PollsWholeTree(5)), Lines{});
    EXPECT_EQ(PollingNotice(PollsWholeTree(1)),
              "The whole tree is checked every second, besides the changes the system reports.");
    // No error number known: no cause in brackets.
    EXPECT_EQ(LimitNotice(WatchLimit::watches, 0, 1).rfind("No inotify watch is left for this user, so", 0), 0u);
}

}  // namespace
