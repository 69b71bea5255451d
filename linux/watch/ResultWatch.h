// What happened to the result directory's names between passes: a copy the
// user deleted, edited, replaced or made read-only must be settled again
// by the next pass, as a pass that looked at every name would. One inotify
// watch on the directory, read without blocking when a pass begins.
#pragma once

#include <set>
#include <string>

#include "HeldDirectory.h"
#include "UniqueFd.h"

class ResultWatch {
public:
    // Watches the held directory from now on; what came before is unknown.
    void Watch(const HeldDirectory& result);
    void Stop() { m_fd.Reset(); }
    bool IsWatching() const { return m_fd.IsOpen(); }
    // Adds the names changed since the last take to names. False when that
    // cannot be told (no watch could be had, or events were lost): then
    // every name must be looked at.
    bool TakeChangedNames(std::set<std::string>& names);

private:
    UniqueFd m_fd;
    bool m_lost = true;
};
