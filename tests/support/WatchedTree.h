// A temporary tree that holds a target and a result directory, with an
// engine whose reference time lies 100 s back, so files written now count.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "TempTree.h"
#include "TestEngine.h"

template <class Engine = TestEngine>
struct WatchedTree {
    fixture::TempTree tree;
    std::string target = tree.Path("target");
    std::string result = tree.Path("result");
    Engine engine;

    WatchedTree() {
        fixture::MakeDir(target);
        fixture::MakeDir(result);
        engine.m_timeStart = CTime(CTime::GetCurrentTime().GetTime() - 100);
    }

    // relative may hold '/' separators.
    std::string InTarget(const std::string& relative) const { return tree.Path("target/" + relative); }
    std::string InResult(const std::string& name) const { return fixture::Join(result, name); }

    // Chooses the result, then the target, as the user would.
    void Arm() {
        ASSERT_TRUE(engine.ProposeResultDirectory(result.c_str()));
        ASSERT_TRUE(engine.ProposeTargetDirectory(target.c_str()));
        ASSERT_NE(engine.m_hChange, INVALID_HANDLE_VALUE);
    }

    // Ticks until the copy of name holds content, or the deadline passes.
    bool TickUntilCopied(const std::string& name, const std::string& content,
                         std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        return fixture::WaitUntil(
            [&] { return fixture::Exists(InResult(name)) && fixture::ReadFile(InResult(name)) == content; },
            [&] { engine.Tick(); }, deadline);
    }
};
