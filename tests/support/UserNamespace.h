// Inotify's limits of instances and watches are kept per user namespace, and
// every namespace's count is its own. A test that must meet a low limit
// makes a namespace for itself and lowers the limit there; the machine's
// limit, and every other program's watches, stay as they were.
//
// The namespace maps every user and group to itself, so root in it is root
// to the files (of any owner) and may still drop to nobody; only the count
// of inotify's instances and watches starts at nothing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

struct InotifyLimits {
    static constexpr int kInherited = -1;  // as the machine has it
    int instances = kInherited;            // /proc/sys/user/max_inotify_instances
    int watches = kInherited;              // /proc/sys/user/max_inotify_watches

    static InotifyLimits Instances(int n) { return {n, kInherited}; }
    static InotifyLimits Watches(int n) { return {kInherited, n}; }
};

// The exit status of a child whose namespace could not be made; it says
// why on its standard error.
constexpr int kNoUserNamespace = 123;

// Moves the calling process into a user namespace of its own with limits.
// unshare refuses a process with more than one thread, so this is for a
// child just forked. Returns 0, or the errno of the step that failed, and
// then says which on standard error.
int EnterUserNamespace(const InotifyLimits& limits);

// fork() for a child that is to call EnterUserNamespace and then exec a
// program: under the thread sanitizer, one with no thread of the
// sanitizer's in it.
pid_t ForkForUserNamespace();

// Runs body in a forked child inside a user namespace of its own; returns
// as RunInChild does, or kNoUserNamespace. Not under the thread sanitizer,
// whose runtime keeps a thread of its own in every forked child: a test
// that needs it says so with QM_SKIP_UNDER_THREAD_SANITIZER first (the
// address-sanitizer build runs it).
#if defined(__SANITIZE_THREAD__)
#define QM_SKIP_UNDER_THREAD_SANITIZER() \
    GTEST_SKIP() << "a user namespace of its own, which no forked child can enter under the thread sanitizer"
#else
#define QM_SKIP_UNDER_THREAD_SANITIZER() (void)0
#endif
int RunInUserNamespace(const InotifyLimits& limits, const std::function<int()>& body);

struct ProgramRun {
    int status = -1;     // exit status; -1 when it did not exit by itself in time
    std::string output;  // its standard output and error, as they came
};

// Runs argv (a path, then the arguments) inside a user namespace of its
// own, with environment added to ours. A program still running at the
// deadline is killed.
ProgramRun RunProgramInUserNamespace(const InotifyLimits& limits, const std::vector<std::string>& argv,
                                     const std::vector<std::pair<std::string, std::string>>& environment = {},
                                     std::chrono::milliseconds deadline = std::chrono::seconds(120));

// A number from a /proc/sys file, as the calling process's namespace has it.
long ReadProcSys(const std::string& path);

}  // namespace fixture
