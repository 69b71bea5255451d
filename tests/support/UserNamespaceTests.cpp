// The namespace that the limit tests lean on: its limits bind inside, they
// are the namespace's alone, and root in it keeps its rights over files.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "TempTree.h"
#include "UserNamespace.h"

namespace {

using fixture::InotifyLimits;

constexpr const char* kMachineSettings[] = {
    "/proc/sys/fs/inotify/max_user_instances", "/proc/sys/fs/inotify/max_user_watches",
    "/proc/sys/user/max_inotify_instances",    "/proc/sys/user/max_inotify_watches",
    "/proc/sys/fs/inotify/max_queued_events",
};

// Values are those of the caller's namespace, so the tests call this outside RunInUserNamespace to
// get the machine's. The order is fixed, which lets two results be compared as a whole.
std::vector<long> MachineSettings() {
    std::vector<long> values;
    for (const char* path : kMachineSettings) values.push_back(fixture::ReadProcSys(path));
    return values;
}

// Instances the calling process can still open, up to the first refusal,
// which must be EMFILE; they are closed again. -1 for any other refusal.
int OpenableInstances() {
    // Instances are held until the refusal, since closing one would give its place back and the
    // count would not end.
    std::vector<int> fds;
    int fd;
    while ((fd = inotify_init1(IN_CLOEXEC)) >= 0) fds.push_back(fd);
    // Taken before the loop below, because close may change errno.
    const int error = errno;
    for (int held : fds) close(held);
    return error == EMFILE ? static_cast<int>(fds.size()) : -1;
}

TEST(UserNamespace, TheInstanceLimitBindsInsideAndTheMachineKeepsItsOwn) {
    const std::vector<long> before = MachineSettings();
    // Instances held out here do not count in there.
    const int outside = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(outside, 0);
    // Limit 0 asks for a refusal of the very first instance, 1 and 3 for an exact count: with 3,
    // three opens succeed and the fourth gets EMFILE. Status 1 means that the setting was not seen
    // inside, 2 that the count differed.
    for (int limit : {0, 1, 3}) {
        const int status = fixture::RunInUserNamespace(InotifyLimits::Instances(limit), [&] {
            if (fixture::ReadProcSys("/proc/sys/user/max_inotify_instances") != limit) return 1;
            return OpenableInstances() == limit ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << "limit " << limit;
    }
    close(outside);
    EXPECT_EQ(MachineSettings(), before);
}

TEST(UserNamespace, TheWatchLimitBindsInsideAndTheMachineKeepsItsOwn) {
    fixture::TempTree tree;
    constexpr int kLimit = 5;
    // One directory more than the limit: d0 to d4 take the five watches and d5 is left for the
    // refusal. They must differ, because a second watch on the same directory changes the first
    // and takes no new place.
    for (int d = 0; d <= kLimit; ++d) fixture::MakeDir(tree.Path("d" + std::to_string(d)));
    const std::vector<long> before = MachineSettings();
    const int status = fixture::RunInUserNamespace(InotifyLimits::Watches(kLimit), [&] {
        // Not closed on any path; the child's exit gives it back together with its watches.
        const int fd = inotify_init1(IN_CLOEXEC);
        if (fd < 0) return 1;
        for (int d = 0; d < kLimit; ++d)
            if (inotify_add_watch(fd, tree.Path("d" + std::to_string(d)).c_str(), IN_CREATE) < 0) return 2;
        // ENOSPC is inotify's answer at the watch limit. Another error, such as a missing
        // directory, must not pass for it.
        const bool refused =
            inotify_add_watch(fd, tree.Path("d" + std::to_string(kLimit)).c_str(), IN_CREATE) < 0 && errno == ENOSPC;
        return refused ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(MachineSettings(), before);
}

TEST(UserNamespace, RootKeepsItsRightsOverFilesOfAnyOwnerAndMayStillDropThem) {
    fixture::TempTree tree;
    const std::string mine = tree.Path("root-only");
    const std::string nobodys = tree.Path("nobodys");
    fixture::WriteFile(mine, "root's");
    fixture::WriteFile(nobodys, "nobody's");
    // Mode 0600 leaves each file to its owner. Root inside then needs its special rights to read
    // the second file, and nobody must be refused the first. The chown needs the test itself to
    // run as root.
    ASSERT_EQ(chmod(mine.c_str(), 0600), 0);
    ASSERT_EQ(chown(nobodys.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(nobodys.c_str(), 0600), 0);
    const int status = fixture::RunInUserNamespace(InotifyLimits::Watches(5), [&] {
        struct stat st;
        // A user that the namespace did not map would see itself as the overflow id, by default
        // 65534, and not as 0.
        if (getuid() != 0 || getgid() != 0 || stat(nobodys.c_str(), &st) != 0 || st.st_uid != 65534) return 1;
        // Root of a namespace may override file modes only where the file's owner and group are
        // mapped in it, so this read shows that 65534 is mapped.
        if (fixture::ReadFile(nobodys) != "nobody's") return 2;
        fixture::WriteFile(tree.Path("made-inside"), "inside");
        if (stat(tree.Path("made-inside").c_str(), &st) != 0 || st.st_uid != 0 || st.st_gid != 0) return 3;
        // Refusals that a test needs are still had by dropping to nobody.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            return 4;
        // Comes after the checks made as root, as the drop cannot be undone. The read below shows
        // that nobody can reach files in this tree, so the refusal here is due to the file's own
        // mode.
        if (open(mine.c_str(), O_RDONLY | O_CLOEXEC) >= 0 || errno != EACCES) return 5;
        return fixture::ReadFile(nobodys) == "nobody's" ? 0 : 6;
    });
    EXPECT_EQ(status, 0);
}

TEST(UserNamespace, AProgramStartsInsideWithItsLimitsAndTheEnvironmentGiven) {
    // The limits are given as instances, then watches. Each command leaves its trace in the
    // output: 2 and 7 from the limits, the variable from the environment, and to-err to show that
    // standard error is caught as well. Status 3 is the shell's own, passed through.
    const fixture::ProgramRun run = fixture::RunProgramInUserNamespace(
        {2, 7},
        {"/bin/sh", "-c",
         "cat /proc/sys/user/max_inotify_instances /proc/sys/user/max_inotify_watches; "
         "echo \"$QM_GIVEN\"; echo to-err >&2; exit 3"},
        {{"QM_GIVEN", "given"}});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.output, "2\n7\ngiven\nto-err\n");
}

TEST(UserNamespace, AProgramPastItsDeadlineIsKilled) {
    // exec puts sleep in the place of the shell, so one kill ends the whole program and no child
    // is left holding its output open. Sixty seconds lie far beyond the 300 ms deadline.
    const fixture::ProgramRun run = fixture::RunProgramInUserNamespace(
        {}, {"/bin/sh", "-c", "echo started; exec sleep 60"}, {}, std::chrono::milliseconds(300));
    // -1 marks a program that did not exit by itself; what it wrote before the kill must still
    // arrive.
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.output, "started\n");
}

TEST(UserNamespace, AProgramThatCannotStartSaysSo) {
    const fixture::ProgramRun run = fixture::RunProgramInUserNamespace({}, {"/nonexistent/program"});
    // 126 is kept apart from kNoUserNamespace, which is 123, so a failed start is not taken for a
    // missing namespace. Only the path is looked for, which leaves the wording of the message
    // free.
    EXPECT_EQ(run.status, 126);
    EXPECT_NE(run.output.find("/nonexistent/program"), std::string::npos) << run.output;
}

}  // namespace
