/*
 * Checks which pairs of watched directory and result directory the engine accepts. The rule is a
 * byte prefix test: a result is refused if it lies in the current target, and a target is refused
 * if the current result lies in it. An accepted proposal replaces that side's path and directory
 * strings, and an accepted target also restarts the change handle and its timer, while a refusal
 * leaves everything as it was. Tables with made-up paths cover the rule, and real directories are
 * used where a live handle is needed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "DirectoryRules.h"
#include "TempTree.h"
#include "TestEngine.h"

namespace {

struct TreeMemberCase {
    const char* root;
    const char* path;
    bool member;
};

// A path is a member when it begins with all the bytes of the root. "C:\database" passes for
// "C:\data" because its first 7 bytes match, and an empty root is a prefix of anything.
TEST(IsTreeMember, IsAPlainBytePrefixTest) {
    // In the double-byte row the literal is split before "abc", since a, b and c are hex digits
    // and would otherwise be read as part of the \x5C escape.
    const TreeMemberCase cases[] = {
        {"C:\\data", "C:\\data", true},
        {"C:\\data", "C:\\data\\out", true},
        {"C:\\data", "C:\\database", true},  // no separator boundary
        {"C:\\data", "C:\\dat", false},
        {"C:\\data", "C:\\", false},
        {"C:\\data", "D:\\data", false},
        {"C:\\Data", "C:\\data\\out", false},  // case-sensitive
        {"c:\\data", "C:\\data", false},       // the drive letter too
        {"C:\\data", "C:/data/out", false},    // a slash is no backslash
        {"C:\\data\\", "C:\\data", false},     // no trailing separator is removed
        {"C:\\", "C:\\out", true},
        {"C:\\", "D:\\out", false},
        {"", "", true},
        {"", "C:\\anything", true},
        {"C:\\data", "", false},
        {"\x83\x5C", "\x83\x5C" "abc", true},  // bytes, not characters
    };
    for (const auto& c : cases) EXPECT_EQ(IsTreeMember(c.root, c.path), c.member) << c.root << " / " << c.path;
}

struct ProposalCase {
    const char* target;  // current target, "" for none
    const char* result;  // current result, "" for none
    bool proposeResult;  // otherwise propose a target
    const char* proposal;
    bool accepted;
};

// Only the rule under test matters here, so the paths need not exist.
TEST(DirectoryRules, AcceptOrRefuseByThePrefixRule) {
    // The rule is one-sided: a result may contain the target, as with target "C:\data" and result
    // "C:\", but not the reverse. A side that is not set must not be put to the prefix test as a
    // root, since an empty root would match every path, yet the first rows expect acceptance.
    const ProposalCase cases[] = {
        {"", "", true, "C:\\data\\out", true},
        {"", "C:\\old", true, "C:\\data\\out", true},
        {"C:\\data", "", true, "C:\\data", false},
        {"C:\\data", "", true, "C:\\data\\out", false},
        {"C:\\data", "", true, "C:\\database", false},
        {"C:\\data", "", true, "C:\\dat", true},
        {"C:\\data", "", true, "C:\\", true},
        {"C:\\data", "", true, "D:\\data", true},
        {"C:\\Data", "", true, "C:\\data\\out", true},
        {"C:\\", "", true, "C:\\out", false},
        {"C:\\", "", true, "D:\\out", true},
        {"", "", false, "C:\\data", true},
        {"C:\\old", "", false, "C:\\data", true},
        {"", "C:\\data", false, "C:\\data", false},
        {"", "C:\\data\\out", false, "C:\\data", false},
        {"", "C:\\database", false, "C:\\data", false},
        {"", "C:\\out", false, "C:\\out\\in", true},
        {"", "C:\\out", false, "C:\\", false},
        {"", "C:\\Data\\out", false, "C:\\data", true},
    };
    for (const auto& c : cases) {
        TestEngine engine;
        // The members are filled directly. Setting the target through ProposeTargetDirectory would
        // start a timer and spoil the count checked below.
        engine.m_strTargetPath = engine.m_strTargetDirectory = c.target;
        engine.m_strResultPath = engine.m_strResultDirectory = c.result;
        bool accepted = c.proposeResult ? engine.ProposeResultDirectory(c.proposal)
                                        : engine.ProposeTargetDirectory(c.proposal);
        SCOPED_TRACE(std::string(c.proposeResult ? "result " : "target ") + c.proposal + " with target " + c.target +
                     ", result " + c.result);
        EXPECT_EQ(accepted, c.accepted);
        // Only the proposed side may change, and only on acceptance; the other side keeps its
        // value in both cases.
        const char* expectedTarget = (accepted && !c.proposeResult) ? c.proposal : c.target;
        const char* expectedResult = (accepted && c.proposeResult) ? c.proposal : c.result;
        EXPECT_EQ(engine.m_strTargetPath, expectedTarget);
        EXPECT_EQ(engine.m_strTargetDirectory, expectedTarget);
        EXPECT_EQ(engine.m_strResultPath, expectedResult);
        EXPECT_EQ(engine.m_strResultDirectory, expectedResult);
        // Only an accepted target touches the watch.
        EXPECT_EQ(engine.timersSet, (accepted && !c.proposeResult) ? 1 : 0);
    }
}

TEST(DirectoryRules, RefusalsCarryTheirOwnMessages) {
    EXPECT_STRNE(RESULT_REFUSAL_MESSAGE, TARGET_REFUSAL_MESSAGE);
    // Each holds exactly one ASCII space.
    for (const char* text : {RESULT_REFUSAL_MESSAGE, TARGET_REFUSAL_MESSAGE})
        EXPECT_EQ(std::count(text, text + strlen(text), ' '), 1) << text;
}

TEST(DirectoryRules, AcceptedTargetRestartsTheWatchEvenOnTheSamePath) {
    fixture::TempTree tree;
    fixture::MakeDir(tree.Path("data"));
    TestEngine engine;
    ASSERT_TRUE(engine.ProposeTargetDirectory(tree.Path("data").c_str()));
    HANDLE first = engine.m_hChange;
    ASSERT_NE(first, nullptr);
    // Win32 gives INVALID_HANDLE_VALUE, not null, when a handle cannot be opened, so both are
    // ruled out.
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(engine.TimerRunning());
    EXPECT_EQ(engine.m_nTimer, WATCH_TIMER_ID);
    // The period is in milliseconds, so the watch ticks once a second.
    EXPECT_EQ(engine.periods.back(), 1000u);

    ASSERT_TRUE(engine.ProposeTargetDirectory(tree.Path("data").c_str()));
    // The first acceptance had no timer to stop, so two proposals make one kill and two sets.
    EXPECT_EQ(engine.timersKilled, 1);
    EXPECT_EQ(engine.timersSet, 2);
    EXPECT_TRUE(engine.TimerRunning());
    // Not compared with the first handle, because the system may give a closed handle's value out
    // again.
    EXPECT_NE(engine.m_hChange, nullptr);
    EXPECT_NE(engine.m_hChange, INVALID_HANDLE_VALUE);
}

// The decision has to come before the old watch is stopped: if the handle were closed first, a
// refused proposal would end the watch on the directory that stays in force.
TEST(DirectoryRules, RefusedTargetLeavesARunningWatchAlone) {
    fixture::TempTree tree;
    fixture::MakeDir(tree.Path("data"));
    TestEngine engine;
    ASSERT_TRUE(engine.ProposeTargetDirectory(tree.Path("data").c_str()));
    ASSERT_TRUE(engine.ProposeResultDirectory(tree.Path("out").c_str()));
    HANDLE handle = engine.m_hChange;

    // The root holds "out", the current result, so it cannot become the target; "data/sub" lies in
    // the current target, so it cannot become the result.
    EXPECT_FALSE(engine.ProposeTargetDirectory(tree.Root().c_str()));
    EXPECT_FALSE(engine.ProposeResultDirectory(tree.Path("data/sub").c_str()));
    EXPECT_EQ(engine.m_hChange, handle);
    EXPECT_EQ(engine.timersKilled, 0);
    EXPECT_TRUE(engine.TimerRunning());
    EXPECT_EQ(engine.m_strTargetPath, tree.Path("data").c_str());
    EXPECT_EQ(engine.m_strResultPath, tree.Path("out").c_str());
}

}  // namespace
