// A copy put in place over its destination: held through its rename, so
// that another run's sweep of abandoned temporary files at that very
// instant leaves it, and no longer marked as temporary once there.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "FileState.h"
#include "HeldDirectory.h"
#include "PausedCall.h"
#include "TempTree.h"
#include "TemporaryFile.h"

namespace {

// What the temporary file bore as its mark, on the file at path: empty
// when it bears none.
std::string TemporaryMarkOn(const std::string& path) {
    char value[16] = {};
    const ssize_t n = getxattr(path.c_str(), "user.quillmere.temporary", value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<size_t>(n));
}

class PlacedCopy : public ::testing::TestWithParam<TemporaryNaming> {};

// Another run starts on the same result directory and sweeps it at the
// instant the copy is renamed over its destination.
TEST_P(PlacedCopy, IsHeldThroughItsRenameSoThatASweepLeavesItAndBearsNoMarkOnceThere) {
    fixture::TempTree tree;
    HeldDirectory result;
    ASSERT_EQ(result.Open(tree.Root(), 0), 0);
    const std::string destination = tree.Path("f");
    fixture::WriteFile(destination, "the old copy");
    int swept = 0, renames = 0;
    const int status = fixture::RunPausingAt(
        fixture::RenameCalls(),
        [&] {
            TemporaryFile copy;
            if (copy.Create(result, 0644, GetParam()) != 0) return 100;
            const std::string bytes = "the new copy";
            if (write(copy.Fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return 101;
            FileState written;
            return copy.PutInPlace("f", written);
        },
        [&] {
            ++renames;
            swept += RemoveAbandonedTemporaryFiles(result);
        });
    EXPECT_EQ(status, 0) << "PutInPlace failed: " << std::strerror(status);
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(swept, 0);
    EXPECT_EQ(fixture::ReadFile(destination), "the new copy");
    EXPECT_EQ(fixture::ListNames(tree.Root()), std::vector<std::string>{"f"});
    EXPECT_EQ(TemporaryMarkOn(destination), "");
}

INSTANTIATE_TEST_SUITE_P(, PlacedCopy, ::testing::Values(TemporaryNaming::unnamedWherePossible, TemporaryNaming::named),
                         [](const ::testing::TestParamInfo<TemporaryNaming>& info) {
                             return info.param == TemporaryNaming::named ? "UnderATemporaryName" : "WithoutAName";
                         });

}  // namespace
