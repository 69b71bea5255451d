// Root is not refused by file modes, so a test that needs a refusal runs its
// body in a child process that has dropped to the unprivileged user nobody.
#pragma once

#include <functional>

namespace fixture {

constexpr unsigned kNobody = 65534;

// Runs body in a forked child and returns its exit status (a body that
// throws gives 127), or -1 when the child did not exit normally. A child is
// where a test lowers a limit of its own process.
int RunInChild(const std::function<int()>& body);
// The same, as nobody.
int RunUnprivileged(const std::function<int()>& body);
// The same, as nobody who may still mount and unmount (CAP_SYS_ADMIN and
// nothing else): file modes refuse it as they refuse any user.
int RunUnprivilegedMounting(const std::function<int()>& body);

}  // namespace fixture
