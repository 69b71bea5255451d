// How often the Linux programs' watch looks at the tree.
#pragma once

#include <chrono>

// Between two ticks of the watch: each polls the tree watch and, when a
// pass is due, runs it.
constexpr std::chrono::milliseconds kTickPeriod{1000};
// How often a part of the tree that the kernel cannot fully see is looked
// at without an event, unless the program is told otherwise.
constexpr int kDetectedPollSeconds = 2;
