// quillmere-collect --once as a person runs it, as a user who cannot read
// everything in the tree: what it cannot read it names, counts and fails
// for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CollectProcess.h"
#include "CollectorFixture.h"
#include "Privileges.h"

namespace {

using fixture::CollectorTree;
using Names = std::vector<std::string>;

// quillmere-collect --once as a person runs it, as a user who cannot read
// everything in the tree: the newest file it can read of each name is
// collected, what it cannot read is named on standard error and counted in
// the pass line, and the status says that not everything was collected.
TEST(ReadFailure, TheCommandNamesWhatItCouldNotReadAndOnceEndsWithStatusOne) {
    CollectorTree t;
    const int64_t base = t.since + 10 * fixture::kSecond;
    fixture::SetWriteTimeNs(t.Write("a/dup.txt", "older"), base);
    const std::string newest = t.Write("b/dup.txt", "newest");
    fixture::SetWriteTimeNs(newest, base + fixture::kSecond);
    const std::string lone = t.Write("lone.bin", "lone"), shut = t.target + "/shut";
    t.Write("shut/inside.txt", "inside");
    for (const std::string& path : {newest, lone, shut}) ASSERT_EQ(chmod(path.c_str(), 0), 0) << path;
    ASSERT_EQ(chown(t.result.c_str(), fixture::kNobody, fixture::kNobody), 0);
    chmod(t.tree.Root().c_str(), 0755);
    fixture::ProcessSetup setup;
    setup.unprivileged = true;
    setup.program = fixture::CopyOfTheCommand(t.tree.Root());
    setup.workingDirectory = t.tree.Root();
    char since[64];
    std::snprintf(since, sizeof since, "--since=@%lld.%09lld", static_cast<long long>(t.since / fixture::kSecond),
                  static_cast<long long>(t.since % fixture::kSecond));

    const fixture::CollectRun run = fixture::RunCollect({"--once", since, t.target, t.result}, setup);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(fixture::Sorted(fixture::ListNames(t.result)), Names{"dup.txt"});
    EXPECT_EQ(fixture::ReadFile(t.InResult("dup.txt")), "older");
    Names said = fixture::Lines(run.err);
    std::sort(said.begin(), said.end());
    EXPECT_EQ(said, (Names{"quillmere-collect: Access to '" + newest + "' was denied (Permission denied).",
                           "quillmere-collect: Access to '" + lone + "' was denied (Permission denied).",
                           "quillmere-collect: Access to '" + shut + "' was denied (Permission denied)."}));
    const Names lines = fixture::Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_NE(lines[1].find(" copied 1 file, 5 bytes, 3 not collected: they could not be read"), std::string::npos)
        << lines[1];
}

}  // namespace
