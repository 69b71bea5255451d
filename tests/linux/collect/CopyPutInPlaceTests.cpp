// A copy whose temporary file is taken away just before it is put in place:
// the old copy stays, and the error names what went.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "CollectorFixture.h"
#include "PausedCall.h"
#include "TemporaryFile.h"

namespace {

using fixture::CollectorTree;

// Someone removes the temporary file just before it is put in place: the
// copy is lost, the old one stays, and the error names the temporary file,
// not the destination that was there all along.
TEST(CopyPutInPlace, AnErrorForATemporaryFileThatWentNamesItAndNotTheDestination) {
    CollectorTree t;
    t.collector.SetCopyWorkers(1);
    t.Write("f.txt", "first");
    ASSERT_EQ(t.Pass().copied, 1);
    t.Write("f.txt", "second, and longer");
    const std::string result = fixture::Resolved(t.result);
    std::string removed;
    const int status = fixture::RunPausingAt(
        fixture::RenameCalls(),
        [&] {
            const PassOutcome outcome = t.Pass();
            if (outcome.errors.size() != 1) return 100;
            const PassError& error = outcome.errors[0];
            if (error.error != ENOENT) return 101;
            if (error.path == result + "/f.txt") return 102;  // the destination blamed
            const std::string name = error.path.substr(error.path.rfind('/') + 1);
            return error.path == result + "/" + name && IsTemporaryFileName(name.c_str()) ? 0 : 103;
        },
        [&] {
            for (const std::string& name : fixture::ListNames(t.result))
                if (IsTemporaryFileName(name.c_str()) && unlink(t.InResult(name).c_str()) == 0) removed = name;
        });
    EXPECT_FALSE(removed.empty()) << "no temporary file was seen at the rename";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(t.Copy("f.txt"), "first");
}

}  // namespace
