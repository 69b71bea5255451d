// A collector tree with a watch of the programs over it: Watch is
// SingleThreadWatch or a test's subclass of it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "CollectorFixture.h"
#include "FileClock.h"
#include "SingleThreadWatch.h"

namespace fixture {

template <class Watch = SingleThreadWatch>
struct WatchedCollectorTree : CollectorTree {
    Watch watch{since};

    void Arm() {
        ASSERT_TRUE(watch.ChooseTarget(target));
        ASSERT_TRUE(watch.ChooseResult(result));
        watch.Rearm();
        ASSERT_FALSE(watch.IsDeadWatch());
    }
    // A pass of the watch now, due or not, over what its events said, once
    // the file system's clock has moved past the changes made so far, so
    // that its copies are trusted.
    PassOutcome PassNow() {
        const int64_t now = FileTimeNow();
        WaitUntil([&] { return FileTimeNow() > now; }, [] {}, std::chrono::seconds(2));
        watch.IsPassDue();
        const PassOutcome outcome = watch.RunPass(watch.MakePassRequest(), nullptr);
        watch.PassEnded(outcome);
        return outcome;
    }
};

}  // namespace fixture
