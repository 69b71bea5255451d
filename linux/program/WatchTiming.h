// When the Linux programs' watch passes: after a short settle that gathers
// a burst of events, once a file being written is whole, and at the
// intervals that still have a reason where no event tells.
#pragma once

#include <chrono>

// How often a part of the tree that the kernel cannot fully see is looked
// at without an event, unless the program is told otherwise.
constexpr int kDetectedPollSeconds = 2;

struct WatchTiming {
    // A pass follows the last event of a burst after this much quiet (a
    // writer's create, writes and close come within it), and comes at the
    // latest this long after the burst's first event, so that a steady
    // stream of events is never starved of passes.
    std::chrono::milliseconds burstSettle{1};
    std::chrono::milliseconds longestGather{100};
    // A file still open for writing is collected once it is closed, or once
    // its writer has been quiet this long (a log that is kept open), and,
    // while it keeps being written, at most once this long.
    std::chrono::milliseconds fileSettle{2000};
    std::chrono::milliseconds longestHold{20000};
    // A file just made and not written yet waits this long for its first
    // write before a pass is started for it (a pass that comes meanwhile
    // takes it: a link or a node is whole at once).
    std::chrono::milliseconds madeSettle{50};
    // A file that could not be copied is tried again after this long; a
    // result or target waited for, room waited for and a root path that
    // cannot be watched are looked at this often.
    std::chrono::milliseconds retry{1000};
    std::chrono::milliseconds lookAgain{1000};
};
